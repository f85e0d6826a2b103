#include "export/delimited.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <map>
#include <new>
#include <string_view>

#include "data/field_kinds.h"
#include "data/file_name.h"
#include "data/table.h"
#include "export/field_scan.h"
#include "export/pipeline.h"
#include "runtime/number_text.h"

namespace quarnel {

namespace {

using namespace field_scan;

// How one field of the target becomes its text in a line.
struct Piece {
  enum Op : std::uint8_t {
    // Fields of up to 64 bytes, by the 16-byte loads that cover them.
    Text16,
    Text32,
    Text48,
    Text64,
    Value16,
    Value32,
    Value48,
    Value64,
    LongText,
    LongValue,
    Nothing,
    Integer,
    OrderedInteger,
    Currency,
    Double,
    OrderedDouble,
    DateTime,
    Timestamp,
    Varchar,
    Skip,  // no value and no separator
  };
  std::uint32_t offset;
  std::uint16_t length;
  Op op;
  std::int16_t null_bit;  // of the field's null bits (-1: none)
  std::int16_t short_bit;
  std::uint64_t in_field;  // the mask bits that belong to the field
};

Piece piece_for(const Field& f) {
  Piece p{f.offset,   f.length,    Piece::Nothing,
          f.null_bit, f.short_bit, f.length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << f.length) - 1};
  const bool is_short = f.length <= 64;
  const int loads = std::max(1, (f.length + 15) / 16);
  switch (f.kind) {
    case FieldKind::Character: p.op = is_short ? Piece::Op(Piece::Text16 + loads - 1) : Piece::LongText; break;
    case FieldKind::Numeric:
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::Logical: p.op = is_short ? Piece::Op(Piece::Value16 + loads - 1) : Piece::LongValue; break;
    case FieldKind::Integer: p.op = Piece::Integer; break;
    case FieldKind::OrderedInteger: p.op = Piece::OrderedInteger; break;
    case FieldKind::Currency: p.op = Piece::Currency; break;
    case FieldKind::Double: p.op = Piece::Double; break;
    case FieldKind::OrderedDouble: p.op = Piece::OrderedDouble; break;
    case FieldKind::DateTime: p.op = Piece::DateTime; break;
    case FieldKind::Timestamp: p.op = Piece::Timestamp; break;
    case FieldKind::Varchar: p.op = Piece::Varchar; break;
    case FieldKind::NullFlags: p.op = Piece::Skip; break;
    case FieldKind::Memo:
    case FieldKind::Varbinary:
    case FieldKind::Other: break;
  }
  return p;
}

// A short text field without its trailing blanks, between the delimiters. The number of
// loads is fixed, so that they are unrolled.
template <unsigned Loads>
char* short_text(const char* p, std::uint64_t in_field, char delim, char* out) {
  const auto n = static_cast<std::size_t>(64 - std::countl_zero(nonblank_mask(p, Loads) & in_field));
  if (delim) *out++ = delim;
  std::memcpy(out, p, 16 * Loads);
  out += n;
  if (delim) *out++ = delim;
  return out;
}

// A short value without its leading blanks.
template <unsigned Loads>
char* short_value(const char* p, std::size_t length, std::uint64_t in_field, char* out) {
  const std::size_t skip = std::min<std::size_t>(std::countr_zero(nonblank_mask(p, Loads) & in_field), length);
  if constexpr (Loads == 1) {
    std::memcpy(out, p + skip, 16);  // at most 16 bytes past the field: within the slack
    return out + (length - skip);
  } else {
    return copy_over(out, p + skip, length - skip);
  }
}

bool is_text(Piece::Op op) { return op <= Piece::Text64 || op == Piece::LongText || op == Piece::Varchar; }

// The delimited format: records of the target's layout as their lines. A function of the
// record alone, so that blocks of records may be encoded on several threads at once.
class DelimitedEncoder : public RecordEncoder {
 public:
  DelimitedEncoder(const std::vector<Field>& fields, char delimiter) : delimiter_(delimiter) {
    max_line_ = 2;  // CR LF
    for (const Field& f : fields) {
      if (f.kind == FieldKind::NullFlags) null_flags_ = f.offset;
      // separator and two delimiters at most; a decoded value may be longer than its bytes
      max_line_ += std::max<std::size_t>(f.length, kKindTextMax) + 3;
      pieces_.push_back(piece_for(f));
    }
  }

  std::size_t max_line() const override { return max_line_; }
  char* line(const char* rec, char* out) override { return line_of(rec, out); }
  char* line_within(const char* rec, char* out, std::size_t) override { return line_of(rec, out); }
  // The end byte after the last line, when there is one.
  std::string_view trailer(std::uint64_t lines) const override { return lines > 0 ? "\x1A" : ""; }
  std::unique_ptr<RecordEncoder> clone() const override { return std::make_unique<DelimitedEncoder>(*this); }

  char* line_of(const char* rec, char* out) const {
    char* const start = out;
    const char sep = delimiter_ ? ',' : ' ';
    const char delim = delimiter_;
    const char* flags = rec + null_flags_;
    for (const Piece& f : pieces_) {
      const char* p = rec + f.offset;
      if (f.null_bit >= 0 && flag_bit(flags, f.null_bit)) {
        if (delim && is_text(f.op)) *out++ = delim, *out++ = delim;
        if (f.op != Piece::Skip) *out++ = sep;
        continue;
      }
      switch (f.op) {
        case Piece::Text16: out = short_text<1>(p, f.in_field, delim, out); break;
        case Piece::Text32: out = short_text<2>(p, f.in_field, delim, out); break;
        case Piece::Text48: out = short_text<3>(p, f.in_field, delim, out); break;
        case Piece::Text64: out = short_text<4>(p, f.in_field, delim, out); break;
        case Piece::Value16: out = short_value<1>(p, f.length, f.in_field, out); break;
        case Piece::Value32: out = short_value<2>(p, f.length, f.in_field, out); break;
        case Piece::Value48: out = short_value<3>(p, f.length, f.in_field, out); break;
        case Piece::Value64: out = short_value<4>(p, f.length, f.in_field, out); break;
        case Piece::LongText:
          if (delim) *out++ = delim;
          out = copy_over(out, p, trimmed_length(p, f.length));
          if (delim) *out++ = delim;
          break;
        case Piece::LongValue: {
          std::size_t skip = blank_prefix(p, f.length);
          out = copy_over(out, p + skip, f.length - skip);
          break;
        }
        case Piece::Varchar: {
          const std::size_t n = varchar_length(p, f.length, flag_bit(flags, f.short_bit));
          if (delim) *out++ = delim;
          out = copy_over(out, p, trimmed_length(p, n));
          if (delim) *out++ = delim;
          break;
        }
        case Piece::Integer: out = integer_text(integer_value(p), out); break;
        case Piece::OrderedInteger: out = ordered_integer_field_text(p, out); break;
        case Piece::Currency: out = currency_text(currency_value(p), out); break;
        case Piece::Double: out = double_field_text(p, out); break;
        case Piece::OrderedDouble: out = ordered_double_field_text(p, out); break;
        case Piece::DateTime: out = datetime_field_text(p, out); break;
        case Piece::Timestamp: out = timestamp_field_text(p, out); break;
        case Piece::Nothing: break;
        case Piece::Skip: continue;
      }
      *out++ = sep;
    }
    if (out != start) --out;  // no separator after the last value
    *out++ = '\r';
    *out++ = '\n';
    return out;
  }

 private:
  std::vector<Piece> pieces_;
  char delimiter_ = 0;
  std::size_t max_line_ = 0;
  std::size_t null_flags_ = 0;  // offset of the NullFlags field (none: no field has a null bit)
};

// The fields laid out one after another behind the deletion byte.
std::vector<Field> laid_out(std::vector<Field> fields) {
  std::uint32_t offset = 1;
  for (Field& f : fields) {
    f.offset = offset;
    offset += f.length;
  }
  return fields;
}

// --- The field-by-field copy.

bool is_digit(char c) { return c >= '0' && c <= '9'; }

double read_number(const char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  char digits[260];  // a field holds at most 255 bytes
  std::size_t d = 0;
  bool any = false;
  digits[d++] = '0';
  while (i < n && is_digit(p[i])) digits[d++] = p[i++], any = true;
  if (i < n && p[i] == '.') {
    digits[d++] = p[i++];
    while (i < n && is_digit(p[i])) digits[d++] = p[i++], any = true;
  }
  if (!any) return 0;
  double v = 0;
  std::from_chars(digits, digits + d, v);
  return negative ? -v : v;
}

// A stored date as its 8 digits into `out`, or 8 blanks for the empty date.
void read_date(const char* p, std::size_t n, char* out) {
  std::memset(out, ' ', 8);
  if (n < 8 || !std::all_of(p, p + 8, is_digit)) return;
  int year = digits_value(p, 4), month = digits_value(p + 4, 2), day = digits_value(p + 6, 2);
  if (year < 100) year += 1900;
  if (year >= 3000 || !valid_date(year, month, day)) return;
  for (int i = 3, y = year; i >= 0; --i, y /= 10) out[i] = static_cast<char>('0' + y % 10);
  out[4] = static_cast<char>('0' + month / 10);
  out[5] = static_cast<char>('0' + month % 10);
  out[6] = static_cast<char>('0' + day / 10);
  out[7] = static_cast<char>('0' + day % 10);
}

// Whether a stored number is the text that reading and storing it gives again: blanks, a
// "-" before a value that is not zero, digits without a leading zero, the point and the
// field's decimals, up to the field's end. At most 15 digits, which a double holds exactly
// enough to give them back.
bool stored_as_written(const char* p, std::size_t length, std::size_t decimals) {
  std::size_t i = 0;
  while (i < length && p[i] == ' ') ++i;
  const bool negative = i < length && p[i] == '-';
  i += negative;
  bool nonzero = false;
  const auto digits = [&] {
    const std::size_t from = i;
    for (; i < length && is_digit(p[i]); ++i) nonzero = nonzero || p[i] != '0';
    return i - from;
  };
  const std::size_t first = i, whole = digits();
  if (whole == 0 || (whole > 1 && p[first] == '0')) return false;
  std::size_t fraction = 0;
  if (decimals > 0) {
    if (i == length || p[i] != '.') return false;
    ++i;
    fraction = digits();
  }
  return i == length && fraction == decimals && whole + fraction <= 15 && (nonzero || !negative);
}

void store_text(char* into, std::size_t length, const char* text, std::size_t n) {
  std::memcpy(into, text, std::min(length, n));
}

// A stored number read and written again right-aligned in `length` with `decimals`; false
// when it does not fit.
bool store_number(char* into, std::size_t length, int decimals, const char* from, std::size_t n) {
  const std::string text = number_text(read_number(from, n), static_cast<int>(length), decimals);
  if (length == 0 || text[0] == '*') return false;
  store_text(into, length, text.data(), text.size());
  return true;
}

// What storing a field gave: the runtime errors of the copy are the export's failures.
enum class Stored : std::uint8_t { Done, TypeMismatch, NumericOverflow };

// Whether a field keeps its stored bytes when it is read as a value and stored again.
bool copied_as_stored(FieldKind kind) {
  switch (kind) {
    case FieldKind::Character:
    case FieldKind::Varchar:
    case FieldKind::Varbinary:
    // Binary values and the null bits go over as stored, since the target field keeps their kind.
    case FieldKind::Integer:
    case FieldKind::OrderedInteger:
    case FieldKind::Currency:
    case FieldKind::Double:
    case FieldKind::OrderedDouble:
    case FieldKind::DateTime:
    case FieldKind::Timestamp:
    case FieldKind::NullFlags: return true;
    case FieldKind::Numeric:
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::Logical:
    case FieldKind::Memo:
    case FieldKind::Other: break;
  }
  return false;
}

// Reads the source field as a typed value and stores it into the target field.
Stored store_field(const Field& target, const Field* source, const char* src, char* dst) {
  if (!source || source->kind != target.kind) return Stored::TypeMismatch;
  const char* from = src + source->offset;
  char* into = dst + target.offset;
  if (copied_as_stored(target.kind)) {
    std::memcpy(into, from, std::min(target.length, source->length));
    return Stored::Done;
  }
  switch (target.kind) {
    case FieldKind::Numeric:
    case FieldKind::Float: {
      if (source->length == target.length && source->decimals == target.decimals &&
          stored_as_written(from, source->length, source->decimals)) {
        std::memcpy(into, from, target.length);
        return Stored::Done;
      }
      if (!store_number(into, target.length, target.decimals, from, source->length)) return Stored::NumericOverflow;
      return Stored::Done;
    }
    case FieldKind::Date: {
      if (target.length >= 8) {
        read_date(from, source->length, into);
        return Stored::Done;
      }
      char date[8];
      read_date(from, source->length, date);
      store_text(into, target.length, date, sizeof date);
      return Stored::Done;
    }
    case FieldKind::Logical: {
      char c = source->length > 0 ? from[0] : ' ';
      store_text(into, target.length, c == 'T' || c == 't' || c == 'Y' || c == 'y' ? "T" : "F", 1);
      return Stored::Done;
    }
    default: break;
  }
  return Stored::TypeMismatch;
}

// The format of a table with memo fields: each record's fields read as typed values and
// stored into the target's layout, then written as its line. It reads no memo, so its
// copies make the lines on the workers too; a value that cannot be stored fails the export
// at its record.
//
// The target keeps the source's offsets, its memo fields having no piece in the line: a
// record is copied whole, and only the fields whose value may be stored differently are
// stored again over it.
class FieldCopyEncoder : public RecordEncoder {
 public:
  FieldCopyEncoder(const std::vector<Field>& fields, const std::vector<const Field*>& from, std::size_t record_length,
                   char delimiter)
      : lines_(fields, delimiter), length_(record_length) {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!from[i] || from[i]->offset != fields[i].offset || !copied_as_stored(fields[i].kind))
        stores_.push_back({fields[i], from[i]});
    record_.assign(length_ + kRecordSlack, ' ');
  }

  std::size_t max_line() const override { return lines_.max_line(); }
  char* line(const char* rec, char* out) override {
    std::memcpy(record_.data(), rec, length_);
    for (const Store& s : stores_) {
      std::memset(record_.data() + s.target.offset, ' ', s.target.length);
      const Stored stored = store_field(s.target, s.source, rec, record_.data());
      if (stored == Stored::Done) continue;
      failure_ = ExportFailure{stored == Stored::NumericOverflow ? ExportFailure::Kind::NumericOverflow
                                                                 : ExportFailure::Kind::TypeMismatch};
      return nullptr;
    }
    return lines_.line_of(record_.data(), out);
  }
  std::string_view trailer(std::uint64_t lines) const override { return lines_.trailer(lines); }
  std::unique_ptr<RecordEncoder> clone() const override { return std::make_unique<FieldCopyEncoder>(*this); }
  std::optional<ExportFailure> failure() const override { return failure_; }

 private:
  struct Store {
    Field target;
    const Field* source;  // the source table's, which the copies share
  };
  DelimitedEncoder lines_;
  std::vector<Store> stores_;
  std::size_t length_;
  std::vector<char> record_;
  std::optional<ExportFailure> failure_;
};

}  // namespace

std::unique_ptr<RecordEncoder> delimited_encoder(const std::vector<Field>& source, char delimiter) {
  std::vector<Field> fields;
  std::map<std::string, const Field*> by_name;
  for (const Field& f : source) {
    by_name.emplace(f.name, &f);  // the first field of a name is the one found
    if (f.kind != FieldKind::Memo) fields.push_back(f);
  }
  // The records are the target's as stored: each goes over whole.
  if (fields.size() == source.size()) return std::make_unique<DelimitedEncoder>(laid_out(std::move(fields)), delimiter);
  std::vector<const Field*> from;
  from.reserve(fields.size());
  for (const Field& f : fields) from.push_back(by_name[f.name]);
  std::size_t length = 1;
  for (const Field& f : source) length = std::max<std::size_t>(length, f.offset + f.length);
  return std::make_unique<FieldCopyEncoder>(fields, from, length, delimiter);
}

}  // namespace quarnel
