#include "data/delimited.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <new>
#include <span>
#include <string_view>

#include "data/encoding_pool.h"
#include "data/field_kinds.h"
#include "data/field_scan.h"
#include "data/file_name.h"
#include "data/table.h"
#include "runtime/number_text.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

using namespace field_scan;


// How one field of the target becomes its text in a line.
struct Piece {
  enum Op : std::uint8_t {
    ShortText, ShortValue, LongText, LongValue, Nothing,
    Integer, OrderedInteger, Currency, Double, OrderedDouble, DateTime, Timestamp, Varchar,
    Skip,  // no value and no separator
  };
  std::uint32_t offset;
  std::uint16_t length;
  Op op;
  std::uint8_t chunks;     // 16-byte loads that cover a short field
  std::int16_t null_bit;   // of the field's null bits (-1: none)
  std::int16_t short_bit;
  std::uint64_t in_field;  // the mask bits that belong to the field
};

Piece piece_for(const Field& f) {
  Piece p{f.offset, f.length, Piece::Nothing, static_cast<std::uint8_t>((f.length + 15) / 16), f.null_bit, f.short_bit,
          f.length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << f.length) - 1};
  bool is_short = f.length <= 64;
  switch (f.kind) {
    case FieldKind::Character: p.op = is_short ? Piece::ShortText : Piece::LongText; break;
    case FieldKind::Numeric:
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::Logical: p.op = is_short ? Piece::ShortValue : Piece::LongValue; break;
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

bool is_text(Piece::Op op) { return op == Piece::ShortText || op == Piece::LongText || op == Piece::Varchar; }

// Turns records of the target's layout into their lines. A function of the record alone,
// so that blocks of records may be encoded on several threads at once.
class LineEncoder {
 public:
  LineEncoder(const std::vector<Field>& fields, char delimiter) : delimiter_(delimiter) {
    max_line_ = 2;  // CR LF
    for (const Field& f : fields) {
      if (f.kind == FieldKind::NullFlags) null_flags_ = f.offset;
      // separator and two delimiters at most; a decoded value may be longer than its bytes
      max_line_ += std::max<std::size_t>(f.length, kKindTextMax) + 3;
      pieces_.push_back(piece_for(f));
    }
  }

  // The most bytes of one line; line() may store kRecordSlack bytes after it.
  std::size_t max_line() const { return max_line_; }

  // Writes the line of `rec` at `out` and returns its end.
  // Pre: the record has kRecordSlack readable bytes after it.
  char* line(const char* rec, char* out) const {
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
        case Piece::ShortText: {
          std::uint64_t m = nonblank_mask(p, f.chunks) & f.in_field;
          std::size_t n = m ? static_cast<std::size_t>(64 - __builtin_clzll(m)) : 0;
          if (delim) *out++ = delim;
          for (unsigned c = 0; c < f.chunks; ++c) std::memcpy(out + 16 * c, p + 16 * c, 16);
          out += n;
          if (delim) *out++ = delim;
          break;
        }
        case Piece::ShortValue: {
          std::uint64_t m = nonblank_mask(p, f.chunks) & f.in_field;
          std::size_t skip = m ? static_cast<std::size_t>(__builtin_ctzll(m)) : f.length;
          out = copy_over(out, p + skip, f.length - skip);
          break;
        }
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
        case Piece::Nothing:
          break;
        case Piece::Skip:
          continue;
      }
      *out++ = sep;
    }
    if (out != start) --out;  // no separator after the last value
    *out++ = '\r';
    *out++ = '\n';
    return out;
  }

  // The lines of `count` records stored `stride` bytes apart.
  // Pre: `out` has count * max_line() + kRecordSlack bytes.
  char* lines(const char* records, std::size_t count, std::size_t stride, char* out) const {
    for (std::size_t i = 0; i < count; ++i) out = line(records + i * stride, out);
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

// The output file while a copy runs, held in the target work area. The new file takes the
// place of an existing one only when the copy completes; closed on the way out of the
// system (an error, a "no" at the disk-full prompt, a signal), it is removed and the old
// file stays as it was.
class DelimitedTarget : public WorkArea {
 public:
  DelimitedTarget(ReplacementFile file, std::vector<Field> fields, char delimiter)
      : file_(std::move(file)), fields_(laid_out(std::move(fields))), encoder_(fields_, delimiter) {
    std::size_t length = 1;
    for (const Field& f : fields_) length += f.length;
    record_.assign(length + kRecordSlack, ' ');
    out_.resize(std::max(kCopyBuffer, encoder_.max_line() + kRecordSlack));
  }

  const std::vector<Field>& fields() const { return fields_; }
  const LineEncoder& encoder() const { return encoder_; }
  char* record() { return record_.data(); }
  std::uint64_t count() const { return count_; }

  // Appends a blank record: the pending one is written first.
  void append() {
    if (pending_) put_line(record_.data());
    std::fill(record_.begin(), record_.end(), ' ');
    ++count_;
    pending_ = changed_ = true;
  }

  // Appends a record whose layout is the target's and writes its line at once: the same
  // bytes as appending it and writing it when the next one comes.
  void append_written(const char* rec) {
    ++count_;
    changed_ = true;
    put_line(rec);
  }

  // Appends `records` records whose lines, encoded elsewhere, are the pieces of `text`.
  void append_lines(std::span<const std::string_view> text, std::size_t records) {
    if (pending_) put_line(record_.data());
    flush();
    count_ += records;
    changed_ = true;
    write_out(text);
  }

  void close() override {
    if (runtime().ending()) {
      file_.abandon();
      return;
    }
    if (pending_) put_line(record_.data());
    flush();
    if (changed_) write_out(std::string_view("\x1A", 1));
    // Only a failed rename leaves the new file to put in place again; a failed close may
    // have lost what was written, which is a failed export. A "no" ends the system; the
    // file is then removed with this target.
    for (;;) {
      const int code = file_.commit();
      if (code == kDosOk) return;
      if (!file_.can_retry())
        runtime().fatal(code == kDosDiskFull ? "disk full" : "DOS error " + std::to_string(code));
      runtime().continue_prompt("disk full");
    }
  }

 private:
  // Pre: the record has kRecordSlack readable bytes after it.
  void put_line(const char* rec) {
    if (out_.size() - used_ < encoder_.max_line() + kRecordSlack) flush();
    used_ = static_cast<std::size_t>(encoder_.line(rec, out_.data() + used_) - out_.data());
    pending_ = false;
  }

  void flush() {
    if (used_ > 0) write_out(std::string_view(out_.data(), used_));
    used_ = 0;
  }

  void write_out(std::string_view text) { write_out(std::span(&text, 1)); }

  // A write that stores fewer bytes asks whether to go on; yes tries again from the first
  // byte not written, so no byte is lost. No ends the system, which removes the new file.
  void write_out(std::span<const std::string_view> text) {
    std::vector<std::string_view> pieces(text.begin(), text.end());
    for (std::span<std::string_view> left = drop_written(pieces, 0); !left.empty();) {
      left = drop_written(left, static_cast<std::size_t>(std::max(file_.write(left), 0LL)));
      if (left.empty()) return;
      runtime().continue_prompt("disk full");
      if (runtime().ending()) return;
    }
  }

  ReplacementFile file_;
  std::vector<Field> fields_;
  LineEncoder encoder_;
  std::vector<char> record_;
  std::vector<char> out_;
  std::size_t used_ = 0;
  std::uint64_t count_ = 0;
  bool pending_ = false;
  bool changed_ = false;
};

// The most text a block of the record copy may take, however long the lines of short
// records are.
constexpr std::size_t kBlockTextBudget = 4 * kCopyBuffer;

// The copy of a table without memo fields, whose records are the target's as stored: each
// record's line in turn, from record 1 on, with signals looked at as it goes. A table of
// more than one block is encoded on worker threads, when there are processors for them.
// Leaves the table at its end; returns the lines written.
std::uint64_t copy_records(Table& source, DelimitedTarget& target) {
  const EncodingPool::Layout layout{.record_length = source.record_length(),
                                    .slack = kRecordSlack,
                                    .max_text = target.encoder().max_line(),
                                    .block_bytes = kCopyBuffer,
                                    .text_bytes = kBlockTextBudget};
  std::unique_ptr<EncodingPool> pool;
  if (const unsigned workers = EncodingPool::workers_for_copy();
      workers > 0 && source.records_held() > EncodingPool::block_records(layout)) {
    try {
      pool = std::make_unique<EncodingPool>(workers, layout);
    } catch (const std::exception&) {
      // no threads or no memory for them: the copy runs on this thread alone
    }
  }
  if (!pool) {
    return for_each_record(source, [&] {
      target.append_written(source.record());
      return true;
    });
  }
  const std::size_t stride = source.record_length();
  const std::uint64_t written = pool->run(
      source.records_held(),
      [reader = source.record_reader()](std::uint64_t first, std::size_t count, char* into) {
        reader.read(first + 1, count, into);
      },
      [encoder = target.encoder(), stride](const char* records, std::size_t count, char* out) {
        return encoder.lines(records, count, stride, out);
      },
      [&](std::span<const std::string_view> text, std::size_t records) {
        target.append_lines(text, records);
        if (Runtime::termination_requested()) runtime().check_termination();
      });
  source.go_to(source.records_held() + 1);
  return written;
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

void store_text(char* into, std::size_t length, const char* text, std::size_t n) {
  std::memcpy(into, text, std::min(length, n));
}

// Reads the source field as a typed value and stores it into the target field.
void store_field(const Field& target, const Field* source, const char* src, char* dst) {
  if (!source || source->kind != target.kind) {
    runtime().raise(RuntimeError{kTypeMismatch, "", {}, false});
    return;
  }
  const char* from = src + source->offset;
  char* into = dst + target.offset;
  switch (target.kind) {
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
    case FieldKind::NullFlags:
      std::memcpy(into, from, std::min(target.length, source->length));
      break;
    case FieldKind::Numeric:
    case FieldKind::Float: {
      std::string text = number_text(read_number(from, source->length), target.length, target.decimals);
      if (target.length == 0 || text[0] == '*') {
        runtime().raise(RuntimeError{kFieldNumericOverflow, "", {}, false});
        return;
      }
      store_text(into, target.length, text.data(), text.size());
      break;
    }
    case FieldKind::Date: {
      char date[8];
      read_date(from, source->length, date);
      store_text(into, target.length, date, sizeof date);
      break;
    }
    case FieldKind::Logical: {
      char c = source->length > 0 ? from[0] : ' ';
      store_text(into, target.length, c == 'T' || c == 't' || c == 'Y' || c == 'y' ? "T" : "F", 1);
      break;
    }
    default:
      runtime().raise(RuntimeError{kTypeMismatch, "", {}, false});
      break;
  }
}

}  // namespace

std::uint64_t COPY_DELIMITED(const Value& file, const Value& delimiter, NameSource names) {
  char delim = delimiter.is_text() && !delimiter.text().empty() ? delimiter.text()[0] : 0;
  WorkAreas& areas = work_areas();
  const int source_area = areas.current();
  Table* source = areas.current_table();
  if (!source) runtime().fatal(internal_error_text(16));
  if (!file.is_text()) {
    runtime().raise(RuntimeError{kTypeMismatch, "", {}, false});
    return 0;
  }

  std::vector<Field> fields;
  std::map<std::string, const Field*> by_name;
  try {
    for (const Field& f : source->fields()) {
      by_name.emplace(f.name, &f);  // the first field of a name is the one found
      if (f.kind != FieldKind::Memo) fields.push_back(f);
    }
  } catch (const std::bad_alloc&) {
    runtime().raise(RuntimeError{kOutOfMemory, "", {}, false});
    return 0;
  }
  const bool memo = fields.size() != source->fields().size();

  std::string path = resolve_file_name(file.text(), ".TXT", names);
  areas.close(WorkAreas::kTargetArea);
  int code = 0;
  ReplacementFile out = ReplacementFile::create(path, code);
  runtime().dos_error = code;
  if (out.is_open()) {
    try {
      areas.put(WorkAreas::kTargetArea, std::make_unique<DelimitedTarget>(std::move(out), std::move(fields), delim));
    } catch (const std::bad_alloc&) {
      runtime().raise(RuntimeError{kOutOfMemory, "", {}, false});
      return 0;
    }
  }
  auto* target = dynamic_cast<DelimitedTarget*>(areas.at(WorkAreas::kTargetArea));

  std::uint64_t written = 0;
  if (!target) {
    // An output that cannot be created fails the export, with records or without.
    source->go_top();
    runtime().raise(RuntimeError{kDatabaseRequired, "", {}, false});
  } else if (!memo) {
    written = copy_records(*source, *target);
  } else {
    std::vector<const Field*> from;
    for (const Field& f : target->fields()) from.push_back(by_name[f.name]);
    written = for_each_record(*source, [&] {
      target->append();
      for (std::size_t i = 0; i < from.size(); ++i)
        store_field(target->fields()[i], from[i], source->record(), target->record());
      return true;
    });
  }
  areas.close(WorkAreas::kTargetArea);
  areas.select(source_area);
  return written;
}


}  // namespace quarnel
