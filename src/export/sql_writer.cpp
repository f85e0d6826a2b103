#include "export/sql_writer.h"

#include <utility>

namespace quarnel {

namespace {

// The length of the UTF-8 sequence at p[0..n), or 0 when the bytes there are none.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n) {
  const unsigned char b = p[0];
  std::size_t length = 0;
  unsigned min = 0;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) length = 2, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF) length = 3, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4) length = 4, min = 0x10000;
  else return 0;
  if (n < length) return 0;
  unsigned code = b & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// PostgreSQL's system columns, which no column of a table may be named.
const std::set<std::string>& system_columns() {
  static const std::set<std::string> names{"tableoid", "xmin", "cmin", "xmax", "cmax", "ctid"};
  return names;
}

}  // namespace

std::string sql_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

std::string cut_utf8(std::string_view name, std::size_t bytes) {
  if (name.size() <= bytes) return std::string(name);
  std::size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return std::string(name.substr(0, n));
}

std::string sql_table_name(const std::string& file_name) {
  std::string name = file_name.substr(file_name.rfind('/') == std::string::npos ? 0 : file_name.rfind('/') + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  std::string utf8;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_sequence(p + i, name.size() - i);
    if (n == 0) {
      utf8 += '_';
      ++i;
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const char c = name[i + k];
      utf8 += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    i += n;
  }
  utf8 = cut_utf8(utf8, kSqlNameBytes);
  return utf8.empty() ? "table" : utf8;
}

std::string SqlNames::take(const std::string& name) {
  std::string candidate = name;
  for (std::size_t n = 2; taken(candidate); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    candidate = cut_utf8(name, kSqlNameBytes - suffix.size()) + suffix;
  }
  taken_.insert(candidate);
  return candidate;
}

std::vector<std::string> sql_column_names(const std::vector<std::string>& names) {
  std::vector<std::string> cut;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = cut_utf8(names[i], kSqlNameBytes);
    cut.push_back(name.empty() ? "field_" + std::to_string(i + 1) : name);
  }
  // A name is numbered when an earlier column or a system column has it; the numbered
  // forms also keep clear of the names of the columns after it.
  const std::set<std::string>& reserved = system_columns();
  SqlNames given;
  std::vector<std::string> result;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    if (!given.taken(cut[i]) && !reserved.count(cut[i])) {
      result.push_back(given.take(cut[i]));
      continue;
    }
    std::set<std::string> others = reserved;
    for (const std::string& r : result) others.insert(r);
    for (std::size_t k = i + 1; k < cut.size(); ++k) others.insert(cut[k]);
    std::string name = SqlNames(std::move(others)).take(cut[i]);
    given.take(name);
    result.push_back(std::move(name));
  }
  return result;
}

std::string sql_type(const CsvColumn& column) {
  switch (column.value) {
    case CsvValue::Deleted:
    case CsvValue::Logical: return "boolean";
    case CsvValue::Binary:
    case CsvValue::BinaryMemo: return "bytea";
    default: break;
  }
  switch (column.kind) {
    case FieldKind::Character:
    case FieldKind::Varchar: return column.length == 0 ? "varchar" : "varchar(" + std::to_string(column.length) + ")";
    case FieldKind::Numeric:
    case FieldKind::Float: return "numeric";
    case FieldKind::Integer:
    case FieldKind::OrderedInteger: return "integer";
    case FieldKind::Currency: return "numeric(19,4)";
    case FieldKind::Double:
    case FieldKind::OrderedDouble: return "double precision";
    case FieldKind::Date: return "date";
    case FieldKind::DateTime: return "timestamp(0)";
    case FieldKind::Timestamp: return "timestamp(3)";
    case FieldKind::Logical: return "boolean";
    case FieldKind::Memo: return "text";
    case FieldKind::Varbinary:
    case FieldKind::NullFlags:
    case FieldKind::Other: return "bytea";
  }
  return "bytea";
}

SqlWriter::SqlWriter(CsvLayout layout, CodePage& page, MemoFile* memo, bool keep_deleted, std::string table_name,
                     bool script_start)
    : CsvWriter(std::move(layout), page, memo, keep_deleted, false, CellSyntax::PostgresText),
      table_name_(std::move(table_name)),
      script_start_(script_start) {}

void SqlWriter::put_header(TextBuffer& text) {
  convert_names();
  std::vector<std::string> utf8;
  for (std::size_t i = 0; i < layout().columns.size(); ++i) utf8.push_back(column_name(i));
  const std::vector<std::string> names = sql_column_names(utf8);
  std::string head;
  // Without ON_ERROR_STOP psql would go on after a failed statement and run the data
  // lines as SQL.
  // An unqualified COPY would find a system catalog of the table's name (pg_description,
  // pg_authid) before the table just made, pg_catalog being searched first: both statements
  // name the schema that CREATE TABLE makes it in.
  if (script_start_)
    head = "\\set ON_ERROR_STOP on\nSET client_encoding = 'UTF8';\nSELECT current_schema() AS quarnel_schema \\gset\n";
  const std::string table = ":\"quarnel_schema\"." + sql_identifier(table_name_);
  head += "BEGIN;\nCREATE TABLE " + table + " (";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    head += (i > 0 ? ",\n  " : "\n  ") + sql_identifier(names[i]) + " " + sql_type(layout().columns[i]);
    list += (i > 0 ? ", " : "") + sql_identifier(names[i]);
  }
  head += names.empty() ? ");\n" : "\n);\n";
  head += "COPY " + table + (names.empty() ? "" : " (" + list + ")") + " FROM STDIN;\n";
  text.put(head);
}

std::string SqlWriter::breaking_lines() const {
  return "\n" + std::string(layout().columns.size() + 1, '\t') + "\n" + std::string(kTrailer.substr(0, 3));
}

}  // namespace quarnel
