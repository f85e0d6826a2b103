/*
 * Makes the names, types and opening statements of a psql script. put_header() passes the column
 * names through sql_column_names(), pairs each with its sql_type(), and builds the CREATE TABLE
 * and COPY lists in one loop, so both follow the layout's column order, as the data lines must.
 * sql_table_name() and SqlNames::take() give the table name that the constructor receives.
 */
#include "export/sql_writer.h"

#include <optional>
#include <utility>

#include "platform/file_path.h"
#include "runtime/utf8.h"

namespace quarnel {

namespace {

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
  // name[n] is the first byte left out. While it is a continuation byte, the cut would split a
  // character: a two-byte character at offsets 62 and 63 with a limit of 63 moves the cut back to
  // 62.
  std::size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return std::string(name.substr(0, n));
}

std::string sql_table_name(const std::string& file_name) {
  std::string name = split_path(file_name).name;
  // Only the last dot counts: "a.b.dbf" gives "a.b", and ".dbf" leaves nothing and ends as
  // "table".
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  std::string utf8;
  for (std::size_t i = 0; i < name.size();) {
    const std::optional<Utf8Char> character = utf8_char_at(name, i);
    if (!character) {
      utf8 += '_';
      ++i;
      continue;
    }
    const std::size_t n = character->size;
    for (std::size_t k = 0; k < n; ++k) {
      const char c = name[i + k];
      // Bytes of a multi-byte character lie outside A to Z, so they pass unchanged.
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
    // Each try cuts the original name, not the last candidate, so _3 replaces _2. A 63-byte ASCII
    // name keeps 61 bytes before "_2" and 60 before "_10".
    candidate = cut_utf8(name, kSqlNameBytes - suffix.size()) + suffix;
  }
  taken_.insert(candidate);
  return candidate;
}

std::vector<std::string> sql_column_names(const std::vector<std::string>& names) {
  std::vector<std::string> cut;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = cut_utf8(names[i], kSqlNameBytes);
    // A made-up field_N may equal a real column's name; the loop below settles that like any other
    // duplicate.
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
    // For a, a, a_2 the second column finds a in result and a_2 still to come, so it becomes a_3
    // and the third keeps its own name.
    std::set<std::string> others = reserved;
    for (const std::string& r : result) others.insert(r);
    for (std::size_t k = i + 1; k < cut.size(); ++k) others.insert(cut[k]);
    std::string name = SqlNames(std::move(others)).take(cut[i]);
    // Recorded in given too, so that a later column sees the numbered name as taken.
    given.take(name);
    result.push_back(std::move(name));
  }
  return result;
}

// The value decides before the kind. A memo column set to Empty because its file is missing
// matches no case of the first switch and is typed by its kind.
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
    // PostgreSQL refuses varchar(0), so a length of 0 gives the type without a limit.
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
  // psql fills in the variable as a quoted identifier. Only the script's first header sets it, so
  // later tables rely on that header having run in the same session.
  const std::string table = ":\"quarnel_schema\"." + sql_identifier(table_name_);
  head += "BEGIN;\nCREATE TABLE " + table + " (";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    head += (i > 0 ? ",\n  " : "\n  ") + sql_identifier(names[i]) + " " + sql_type(layout().columns[i]);
    list += (i > 0 ? ", " : "") + sql_identifier(names[i]);
  }
  head += names.empty() ? ");\n" : "\n);\n";
  // PostgreSQL accepts a table without columns but not an empty column list in COPY, so the list
  // is then left out whole.
  head += "COPY " + table + (names.empty() ? "" : " (" + list + ")") + " FROM STDIN;\n";
  text.put(head);
}

std::string SqlWriter::breaking_lines() const {
  // The first newline ends a line that broke off. For 3 columns, 4 tabs make 5 values, which COPY
  // refuses. The trailer's first three characters end the data without its COMMIT, so the
  // transaction stays uncommitted.
  return "\n" + std::string(layout().columns.size() + 1, '\t') + "\n" + std::string(kTrailer.substr(0, 3));
}

}  // namespace quarnel
