/*
 * Turns table records into lines of CSV or of PostgreSQL's text format. csv_layout() first maps
 * the fields to columns with a value kind or a decoder; the constructor then tabulates the UTF-8
 * form and the class of the 256 byte values and adds up how long a line may get. put() writes into
 * a TextBuffer and streams memos through it, while line_within() stages the memos first and writes
 * into plain memory; both number the record, ask keep() and end in encode(). What the value
 * writers leave out or cannot read is counted in the writer until take_counts() moves it out, for
 * add_counts() to merge into another writer.
 */
#include "export/csv_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "data/calendar.h"
#include "data/field_kinds.h"
#include "export/csv_memo.h"
#include "export/field_scan.h"
#include "runtime/text.h"

namespace quarnel {

using namespace field_scan;

namespace {

// What one pass over ASCII-compatible bytes found.
struct Scan {
  bool high = false;     // a byte of 0x80 or above
  bool special = false;  // CR, LF, or one of the syntax's two: comma and double quote, or backslash and tab
  bool quote = false;    // the second of them: a double quote
  bool nul = false;      // a NUL byte
};

// Pre: up to 15 bytes after p + n may be read.
Scan scan(const char* p, std::size_t n, char special_a = ',', char special_b = '"') {
  Scan s;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(special_a), quote = _mm_set1_epi8(special_b), cr = _mm_set1_epi8('\r'),
                lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  unsigned high = 0, special = 0, quotes = 0, nuls = 0;
  for (std::size_t i = 0; i < n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i q = _mm_cmpeq_epi8(v, quote);
    __m128i sp = _mm_or_si128(_mm_or_si128(q, _mm_cmpeq_epi8(v, comma)),
                              _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    // The last load may reach past the text, so its surplus bits are masked off: for n = 20 the
    // second round has i = 16 and keeps (1 << 4) - 1 = 0xF, four bytes.
    unsigned keep = n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1;
    // The mask takes the top bit of each byte, which is the test for 0x80 and above, so no
    // comparison is needed.
    high |= static_cast<unsigned>(_mm_movemask_epi8(v)) & keep;
    special |= static_cast<unsigned>(_mm_movemask_epi8(sp)) & keep;
    quotes |= static_cast<unsigned>(_mm_movemask_epi8(q)) & keep;
    nuls |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & keep;
  }
  s.high = high != 0;
  s.special = special != 0;
  s.quote = quotes != 0;
  s.nul = nuls != 0;
#else
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    s.high |= static_cast<unsigned char>(c) >= 0x80;
    s.quote |= c == special_b;
    s.special |= c == special_b || c == special_a || c == '\r' || c == '\n';
    s.nul |= c == '\0';
  }
#endif
  return s;
}

// Fields of up to 64 bytes, from `chunks` 16-byte loads: bit i of each mask tells of byte i.
struct FieldMasks {
  // A NUL byte has its bit in nonblank too; whoever trims padding must also mask with ~nul.
  std::uint64_t nonblank = 0, nul = 0, high = 0, special = 0;
};

// Pre: chunks is at most 4 and 16 * chunks bytes from p on may be read. The masks cover whole
// chunks, so the caller cuts them to the field: one of 20 bytes takes two chunks, and bits 20 to
// 31 belong to whatever follows it.
FieldMasks field_masks(const char* p, unsigned chunks, char special_a, char special_b) {
  FieldMasks m;
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' '), zero = _mm_setzero_si128(), comma = _mm_set1_epi8(special_a),
                quote = _mm_set1_epi8(special_b), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (unsigned c = 0; c < chunks; ++c) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c));
    __m128i sp = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, comma)),
                              _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    auto bits = [c](__m128i x) {
      // Widened to 64 bits before the shift, since chunk 3 moves its bits up by 48.
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * c);
    };
    // The exclusive or with this chunk's sixteen ones turns blank bits into nonblank bits and
    // leaves the other chunks alone.
    m.nonblank |= bits(_mm_cmpeq_epi8(v, blank)) ^ (std::uint64_t{0xFFFF} << (16 * c));
    m.nul |= bits(_mm_cmpeq_epi8(v, zero));
    m.high |= bits(v);
    m.special |= bits(sp);
  }
#else
  for (unsigned i = 0; i < 16 * chunks; ++i) {
    char c = p[i];
    m.nonblank |= static_cast<std::uint64_t>(c != ' ') << i;
    m.nul |= static_cast<std::uint64_t>(c == '\0') << i;
    m.high |= static_cast<std::uint64_t>(static_cast<unsigned char>(c) >= 0x80) << i;
    m.special |= static_cast<std::uint64_t>(c == special_b || c == special_a || c == '\r' || c == '\n') << i;
  }
#endif
  return m;
}

// Number fields of up to 64 bytes, as masks like those above.
struct NumberMasks {
  std::uint64_t padding = 0, digit = 0, point = 0, sign = 0;
};

// The same preconditions as field_masks(), and here too the bits past the field's end are the
// caller's to cut off.
NumberMasks number_masks(const char* p, unsigned chunks) {
  NumberMasks m;
#if defined(__SSE2__)
  // SSE2 has no greater-or-equal for signed bytes, so the bounds lie one outside the digits, at
  // '/' and ':'.
  const __m128i blank = _mm_set1_epi8(' '), zero = _mm_setzero_si128(), below = _mm_set1_epi8('0' - 1),
                above = _mm_set1_epi8('9' + 1), point = _mm_set1_epi8('.'), plus = _mm_set1_epi8('+'),
                minus = _mm_set1_epi8('-');
  for (unsigned c = 0; c < chunks; ++c) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c));
    auto bits = [c](__m128i x) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * c);
    };
    m.padding |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, zero)));
    // Signed comparisons: bytes from 0x80 on lie below '0'.
    m.digit |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above)));
    m.point |= bits(_mm_cmpeq_epi8(v, point));
    m.sign |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, plus), _mm_cmpeq_epi8(v, minus)));
  }
#else
  for (unsigned i = 0; i < 16 * chunks; ++i) {
    char c = p[i];
    m.padding |= static_cast<std::uint64_t>(c == ' ' || c == '\0') << i;
    m.digit |= static_cast<std::uint64_t>(c >= '0' && c <= '9') << i;
    m.point |= static_cast<std::uint64_t>(c == '.') << i;
    m.sign |= static_cast<std::uint64_t>(c == '+' || c == '-') << i;
  }
#endif
  return m;
}

bool padding(char c) { return c == ' ' || c == '\0'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether n bytes are a number as strtod and the CSV readers take it: a sign, digits with
// at most one point among them, and an exponent.
bool number_text(const char* p, std::size_t n) {
  std::size_t i = 0, digits = 0;
  if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
  for (bool point = false; i < n; ++i) {
    if (digit(p[i])) ++digits;
    else if (p[i] == '.' && !point) point = true;
    else break;
  }
  // Digits on both sides of the point count together: "5." and ".5" pass, "." and "-" do not.
  if (digits == 0) return false;
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    if (++i < n && (p[i] == '+' || p[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < n && digit(p[i])) ++i;
    // An "e" without a digit after it, as in "1e" or "1e+", is no exponent.
    if (i == start) return false;
  }
  // Whatever stopped the scan early, such as the second point of "1.2.3" or a blank inside,
  // refuses the text.
  return i == n;
}

// Whether PostgreSQL's numeric holds the number of a text that number_text takes: at most
// 131072 digits before the point and 16383 after it, and an exponent below 2^30 - 1 either
// way (the server refuses one of 1073741823 even on a zero).
bool numeric_holds(const char* p, std::size_t n) {
  const char* const end = p + n;
  const char* e = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
  if (e == end) return true;  // no longer than the field
  long long exponent = 0;
  const char* x = e + 1;
  const bool negative = x < end && *x == '-';
  if (x < end && (*x == '+' || *x == '-')) ++x;
  // The limit is tested after each digit, so a long row of exponent digits returns before the
  // value could overflow.
  for (; x < end; ++x)
    if ((exponent = exponent * 10 + (*x - '0')) >= (1LL << 30) - 1) return false;
  if (negative) exponent = -exponent;
  const char* digits = p + (*p == '+' || *p == '-');
  const char* point = std::find(digits, e, '.');
  const long long fraction = point == e ? 0 : e - point - 1;
  // A negative exponent adds digits after the point: 1.5e-3 has one there and needs 1 + 3 = 4, as
  // 0.0015 shows.
  if (fraction - exponent > 16383) return false;
  // The place of the first digit that is not 0, 0 for the units.
  const char* first = std::find_if(digits, e, [](char c) { return c >= '1' && c <= '9'; });
  if (first == e) return true;
  // For 250e3 the first digit stands at place 2 and the exponent moves it to 5 (250000); for
  // 0.02e3 it goes from -2 to 1 (20). Place 131071 is the 131072nd digit before the point, the
  // last one allowed.
  const long long place = (first < point ? point - first - 1 : -(first - point)) + exponent;
  return place <= 131071;
}

// The low n bits (n up to 64).
std::uint64_t low_bits(unsigned n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// Bytes that stand for themselves (ASCII, or UTF-8), quoted when they need it, or escaped
// in PostgreSQL's text format.
// Pre: n > 0; up to 15 bytes after p + n may be read.
char* put_scanned(char* out, const char* p, std::size_t n, const Scan& s, bool postgres = false) {
  // This format encloses nothing, so a blank at either end stays as it is and only the special
  // characters matter.
  if (postgres) return s.special ? escaped_text(out, p, n) : copy_over(out, p, n);
  // A blank at either end calls for quotes just as a comma does. Reading p[0] and p[n - 1] is why
  // n must not be 0.
  if (!s.special && p[0] != ' ' && p[n - 1] != ' ') return copy_over(out, p, n);
  *out++ = '"';
  // Without a double quote inside, the text is copied in one go; otherwise byte by byte with the
  // quotes doubled, so that a"b becomes "a""b".
  if (!s.quote) {
    out = copy_over(out, p, n);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if ((*out++ = p[i]) == '"') *out++ = '"';
  }
  *out++ = '"';
  return out;
}

// The binary kinds, written as the delimited export writes them.
std::size_t integer_csv(const char* p, std::size_t, char* out) { return integer_text(integer_value(p), out) - out; }
std::size_t ordered_integer_csv(const char* p, std::size_t, char* out) {
  return ordered_integer_field_text(p, out) - out;
}
std::size_t currency_csv(const char* p, std::size_t, char* out) { return currency_text(currency_value(p), out) - out; }
// A double as strtod and the CSV readers read it back, NaN and the infinities too.
std::size_t double_csv_text(double v, char* out) {
  if (std::isfinite(v)) return static_cast<std::size_t>(double_text(v, out) - out);
  // NaN has to be asked for first: it compares false with 0 and would otherwise come out as -inf.
  const std::string_view word = std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
  std::memcpy(out, word.data(), word.size());
  return word.size();
}
std::size_t double_csv(const char* p, std::size_t, char* out) { return double_csv_text(double_value(p), out); }
std::size_t ordered_double_csv(const char* p, std::size_t, char* out) {
  const std::optional<double> v = ordered_double_value(p);
  // No value gives a length of 0, which encode() leaves empty or, in PostgreSQL's format, writes
  // as NULL.
  return v ? double_csv_text(*v, out) : 0;
}
// Writes v as n decimal digits, leading zeros kept.
char* put_digits(char* out, int v, int n) {
  // Filled from the last digit back, so 7 in two digits gives 07. Pre: v is not negative; digits
  // beyond the n-th are lost.
  for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
  return out + n;
}

// YYYY-MM-DDThh:mm:ss, and .mmm when the milliseconds are not 0; nothing when empty.
std::size_t iso_moment(const std::optional<DateTime>& t, char* out) {
  if (!t) return 0;
  char* p = put_digits(out, t->year, 4);
  *p++ = '-';
  p = put_digits(p, t->month, 2);
  *p++ = '-';
  p = put_digits(p, t->day, 2);
  *p++ = 'T';
  p = put_digits(p, t->hour, 2);
  *p++ = ':';
  p = put_digits(p, t->minute, 2);
  *p++ = ':';
  p = put_digits(p, t->second, 2);
  if (t->millisecond != 0) {
    *p++ = '.';
    // The leading zeros count here: 50 milliseconds are .050.
    p = put_digits(p, t->millisecond, 3);
  }
  return static_cast<std::size_t>(p - out);
}
std::size_t datetime_csv(const char* p, std::size_t, char* out) { return iso_moment(datetime_value(p), out); }
std::size_t timestamp_csv(const char* p, std::size_t, char* out) { return iso_moment(precise_timestamp_value(p), out); }
// The decoders write straight into the line without testing for room. They may, because the
// constructor reckons at least kDecodedRoom bytes for their columns; a longer kind of text must
// raise that constant too.
static_assert(kKindTextMax <= kDecodedRoom);

// The first of _deleted, _deleted_2, _deleted_3 ... that no field has, in any case.
std::string deleted_column_name(const std::vector<Field>& fields) {
  // Compared with stored_name and not with name, since stored_name is what the header line shows.
  const auto taken = [&fields](const std::string& name) {
    return std::any_of(fields.begin(), fields.end(), [&name](const Field& f) {
      return std::equal(f.stored_name.begin(), f.stored_name.end(), name.begin(), name.end(),
                        [](char a, char b) { return ascii_upper(a) == ascii_upper(b); });
    });
  };
  std::string name = "_deleted";
  // A table with a field _DELETED gets _deleted_2, and one that has that as well gets _deleted_3.
  // The fields are finite in number, so a free name turns up.
  for (std::size_t n = 2; taken(name); ++n) name = "_deleted_" + std::to_string(n);
  return name;
}

}  // namespace

// Pre: out has room for 2 * n bytes. The backslash is escaped along with the three control
// characters, because a reader would otherwise take a stored \N for NULL or a stored \t for a tab.
char* escaped_text(char* out, const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    switch (const char c = p[i]) {
      case '\\':
        *out++ = '\\';
        *out++ = '\\';
        break;
      case '\t':
        *out++ = '\\';
        *out++ = 't';
        break;
      case '\r':
        *out++ = '\\';
        *out++ = 'r';
        break;
      case '\n':
        *out++ = '\\';
        *out++ = 'n';
        break;
      default: *out++ = c; break;
    }
  }
  return out;
}

// Writes 2 * n hex digits, and 3 bytes more with the prefix. A value written in pieces asks for
// the prefix once, with n = 0, and passes false for the pieces; the prefix alone is the value of
// no bytes.
char* bytea_text(char* out, const char* p, std::size_t n, bool prefix) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (prefix) {
    // These are three characters, two backslashes and an x: the text format's escape turns the
    // pair into one, which leaves the \x that opens bytea's hex form.
    std::memcpy(out, "\\\\x", 3);
    out += 3;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Without this conversion a byte from 0x80 on could be negative and index before the start of
    // kHex.
    const auto b = static_cast<unsigned char>(p[i]);
    *out++ = kHex[b >> 4];
    *out++ = kHex[b & 15];
  }
  return out;
}

CsvLayout csv_layout(const std::vector<Field>& fields, bool deleted_column) {
  CsvLayout layout;
  // This column reads the deletion byte, at offset 0 with length 1, and stands ahead of the
  // table's fields.
  if (deleted_column) layout.columns.push_back(CsvColumn{deleted_column_name(fields), CsvValue::Deleted, 0, 1});
  for (const Field& f : fields) {
    if (f.stored_name.empty() && f.type == 0 && f.length == 0) continue;  // holds nothing
    if (f.kind == FieldKind::NullFlags) {
      // The null bits make no column of their own, but encode() looks up the columns' null_bit and
      // short_bit here. Columns without such bits have -1, for which flag_bit() reads nothing.
      layout.null_flags_offset = f.offset;
      layout.null_flags_length = f.length;
      continue;
    }
    CsvColumn c;
    c.name = f.stored_name;
    c.offset = f.offset;
    c.length = f.length;
    c.null_bit = f.null_bit;
    c.short_bit = f.short_bit;
    c.decimals = f.decimals;
    c.kind = f.kind;
    auto decoded = [&c](CsvDecoder d) {
      c.value = CsvValue::Decoded;
      c.decoder = d;
    };
    switch (f.kind) {
      case FieldKind::Character: c.value = CsvValue::Text; break;
      case FieldKind::Varchar: c.value = CsvValue::Varchar; break;
      case FieldKind::Numeric:
      case FieldKind::Float: c.value = CsvValue::Number; break;
      case FieldKind::Date: c.value = CsvValue::Date; break;
      case FieldKind::Logical: c.value = CsvValue::Logical; break;
      // Only M holds text.
      case FieldKind::Memo: c.value = f.type == 'M' ? CsvValue::Memo : CsvValue::BinaryMemo; break;
      case FieldKind::Integer: decoded(integer_csv); break;
      case FieldKind::OrderedInteger: decoded(ordered_integer_csv); break;
      case FieldKind::Currency: decoded(currency_csv); break;
      case FieldKind::Double: decoded(double_csv); break;
      case FieldKind::OrderedDouble: decoded(ordered_double_csv); break;
      case FieldKind::DateTime: decoded(datetime_csv); break;
      case FieldKind::Timestamp: decoded(timestamp_csv); break;
      // Binary columns stay empty in CSV and become hex bytes in PostgreSQL's format. NullFlags
      // was passed over above and stands here to complete the switch.
      case FieldKind::NullFlags:
      case FieldKind::Varbinary:
      case FieldKind::Other: c.value = CsvValue::Binary; break;
    }
    layout.columns.push_back(std::move(c));
  }
  return layout;
}

CsvWriter::CsvWriter(CsvLayout layout, CodePage& page, MemoFile* memo, bool keep_deleted, bool bom, CellSyntax syntax)
    : layout_(std::move(layout)), page_(page), memo_(memo), keep_deleted_(keep_deleted), bom_(bom), syntax_(syntax) {
  ascii_ = page_.ascii_compatible();
  // With these settings Scan::quote tells of a tab and no longer of a double quote; put_scanned()
  // does not look at it in this format.
  if (postgres()) {
    separator_ = '\t';
    special_a_ = '\\';
    special_b_ = '\t';
  }
  for (int b = 0; b < 256; ++b) {
    Utf8Glyph g{};
    if (page_.single_byte()) {
      g = page_.glyphs()[b];
    } else {
      // A single byte of a multi-byte page has no glyph of its own. It stands for itself, so that
      // a long memo can still be judged by the classes of its bytes.
      g.bytes[0] = static_cast<char>(b);
      g.length = 1;
    }
    std::string_view text(g.bytes, g.length);
    std::uint8_t c = 0;
    // Judged on the UTF-8 and not on the byte value, so that a page where some other byte means a
    // comma gets that byte quoted.
    if (text.find_first_of(postgres() ? "\\\t\r\n" : ",\"\r\n") != std::string_view::npos) c |= kNeedsQuotes;
    if (text == " ") c |= kBlank;
    if (page_.single_byte() && page_.invalid(static_cast<unsigned char>(b))) c |= kInvalid;
    if (b == 0) c |= kNul;
    if (b >= 0x80) c |= kHigh;
    class_[b] = c;
    // Stored before the glyph is changed below: plain_ keeps the bare character, quoted_ gets the
    // doubled or escaped one.
    plain_[b] = g;
    // In PostgreSQL's format "quoted" is escaped.
    if (postgres() && g.length == 1 && (c & kNeedsQuotes)) {
      // Source and target are the same bytes. For a single character this works because
      // escaped_text() reads it before writing: a tab becomes a backslash and a t, length 2.
      g.length = static_cast<std::uint8_t>(escaped_text(g.bytes, text.data(), 1) - g.bytes);
    } else if (!postgres() && text == "\"") {
      g.bytes[1] = '"';
      g.length = 2;
    }
    quoted_[b] = g;
    glyph_room_ = std::max<std::size_t>(glyph_room_, plain_[b].length);
  }
  // scratch_ is sized once, for the longest column, a staged memo and a memo window alike, because
  // put_text() and put_memo_run() convert into it without growing it.
  std::size_t longest = kDecodedRoom;
  line_bound_ = 2;
  for (const CsvColumn& c : layout_.columns) {
    longest = std::max<std::size_t>(longest, std::max<std::size_t>(c.length, c.name.size()));
    // The 1 is for the separator. Text memos are left out, as the field's length says nothing of
    // theirs: stage_memos() adds memo_room() for them, and put_memo() asks the buffer for room as
    // it goes.
    if (c.value != CsvValue::Memo) line_bound_ += bound(std::max<std::size_t>(c.length, kDecodedRoom)) + 1;
  }
  if (!page_.single_byte())
    scratch_.resize(CodePage::max_utf8(std::max({longest, kMemoStage, MemoFile::kWindow})) + kOvershoot);
  has_memo_ =
      std::any_of(layout_.columns.begin(), layout_.columns.end(), [this](const CsvColumn& c) { return reads_memo(c); });
  if (has_memo_) {
    stage_.reserve(kMemoStage + kOvershoot);
    // One slot for each column, so that encode() finds a staged value by the column's index; the
    // slots of columns without a memo stay unused.
    staged_.resize(layout_.columns.size());
  }
}

// The copy gets a page and a memo file of its own, because both change while lines are written:
// the page counts invalid bytes and the memo file keeps the error of its last failed read. Null
// when the page cannot be opened again by its name.
std::unique_ptr<RecordEncoder> CsvWriter::clone() const {
  std::unique_ptr<CodePage> page = CodePage::open(page_.name());
  if (!page) return nullptr;
  std::unique_ptr<MemoFile> memo = memo_ ? std::make_unique<MemoFile>(*memo_) : nullptr;
  auto copy = std::make_unique<CsvWriter>(layout_, *page, memo.get(), keep_deleted_, bom_, syntax_);
  // Moving the pointers does not move the objects, so what the constructor was given stays where
  // it is and now lives as long as the copy.
  copy->own_page_ = std::move(page);
  copy->own_memo_ = std::move(memo);
  return copy;
}

namespace {

struct CsvCounts : LineCounts {
  PlacedCount foreign;
  PlacedCount nul_bytes;
  bool high_text = false;
  std::uint64_t damaged_memos = 0;
  std::uint64_t cut_memos = 0;
  std::uint64_t invalid_bytes = 0;
};

}  // namespace

// Hands over what has been counted since the last call and sets it back to zero. Null means that
// there is nothing to add, which spares the allocation.
std::unique_ptr<LineCounts> CsvWriter::take_counts() {
  // The page's count is not reset here, so the part handed over earlier is subtracted: with 7
  // counted and 5 taken before, this call reports 2.
  const std::uint64_t invalid = page_.invalid_count() - invalid_taken_;
  if (foreign_.count == 0 && nul_bytes_.count == 0 && !high_text_ && damaged_memos_ == 0 && cut_memos_ == 0 &&
      invalid == 0)
    return nullptr;
  auto counts = std::make_unique<CsvCounts>();
  counts->foreign = std::exchange(foreign_, {});
  counts->nul_bytes = std::exchange(nul_bytes_, {});
  counts->high_text = std::exchange(high_text_, false);
  counts->damaged_memos = std::exchange(damaged_memos_, 0);
  counts->cut_memos = std::exchange(cut_memos_, 0);
  counts->invalid_bytes = invalid;
  invalid_taken_ += invalid;
  return counts;
}

void CsvWriter::add_counts(const LineCounts& taken) {
  // Pre: the counts come from a CsvWriter's take_counts(), as the cast is not checked.
  const auto& counts = static_cast<const CsvCounts&>(taken);
  // Added to the page's count, where this writer's own invalid bytes go too, so that one number
  // covers both.
  page_.count_invalid(counts.invalid_bytes);
  damaged_memos_ += counts.damaged_memos;
  cut_memos_ += counts.cut_memos;
  foreign_.merge(counts.foreign);
  nul_bytes_.merge(counts.nul_bytes);
  high_text_ = high_text_ || counts.high_text;
}

// Room for the value of n source bytes: converted, quotes doubled, enclosed in quotes.
std::size_t CsvWriter::bound(std::size_t source_bytes) const {
  // In a multi-byte page a source byte is reckoned as up to four bytes of UTF-8, all of them
  // doubled: 10 bytes ask for 8 * 10 + 160 = 240.
  std::size_t per_byte = page_.single_byte() ? glyph_room_ : 2 * 4;
  return per_byte * source_bytes + 160;
}

// NUL bytes within the text are left out, and counted by the caller through dropped_nul_.
// Pre: n == 0 or up to 15 bytes after p + n may be read.
char* CsvWriter::put_text(char* out, const char* p, std::size_t n) {
  if (n == 0) return out;
  Scan s = scan(p, n, special_a_, special_b_);
  if (s.nul) {
    // The buffer is longer than the text because the scan and the copy below may read up to 15
    // bytes past its end.
    if (nul_free_.size() < n + kOvershoot) nul_free_.resize(n + kOvershoot);
    const std::size_t kept = copy_without_nul(p, n, nul_free_.data());
    dropped_nul_ += n - kept;
    if (kept == 0) return out;
    p = nul_free_.data();
    n = kept;
    s = scan(p, n, special_a_, special_b_);
  }
  high_text_ = high_text_ || s.high;
  // ASCII in a compatible page is UTF-8 already and needs no conversion; other text goes through
  // the glyph tables or convert().
  if (!s.high && ascii_) return put_scanned(out, p, n, s, postgres());
  if (page_.single_byte()) return put_glyphs(out, p, n);
  std::size_t m = page_.convert(p, n, scratch_.data());
  if (m == 0) return out;
  // Scanned again after the conversion, since the quotes depend on the UTF-8 and the first scan
  // saw the bytes of the page.
  return put_scanned(out, scratch_.data(), m, scan(scratch_.data(), m, special_a_, special_b_), postgres());
}

// A text field of up to 64 bytes: trimmed and judged by one set of masks. Its padding
// may be NUL bytes too; one within it takes the way of put_text.
char* CsvWriter::put_short(char* out, const char* p, const CsvColumn& c) {
  // Rounded up, so 20 bytes take two chunks. The last load may read up to 15 bytes past the field,
  // which the slack after a record allows.
  const unsigned chunks = (c.length + 15) / 16;
  FieldMasks m = field_masks(p, chunks, special_a_, special_b_);
  const std::uint64_t nonblank = m.nonblank & low_bits(c.length);
  const std::uint64_t kept = nonblank & ~m.nul;
  // Nothing but padding writes nothing. The test also keeps 0 away from __builtin_clzll, whose
  // result is undefined for it.
  if (!kept) return out;
  // One past the last byte that is neither blank nor NUL: "AB" and six blanks give kept = 3, 62
  // leading zeros and end = 2.
  const auto end = static_cast<unsigned>(64 - __builtin_clzll(kept));
  const std::uint64_t value = low_bits(end);
  // A high byte may need converting and a NUL inside has to be taken out, neither of which the
  // quick copy below does.
  if ((m.high | m.nul) & value) return put_text(out, p, end);
  // Bit 0 tells of a leading blank. A trailing one cannot occur, because end has been trimmed
  // already.
  if (!(m.special & value) && ((nonblank & 1) || postgres())) {
    // Copies whole chunks, so bytes beyond the value land in out as well. The returned end leaves
    // them out and the next write covers them; bound() has reckoned the room.
    for (unsigned i = 0; i < chunks; ++i) std::memcpy(out + 16 * i, p + 16 * i, 16);
    return out + end;
  }
  Scan s{false, (m.special & value) != 0, std::memchr(p, '"', end) != nullptr};
  return put_scanned(out, p, end, s, postgres());
}

// A number is written as stored, without the blanks and NUL bytes around it. A value of one
// comma, no point and exactly the field's decimals of digits after the comma is written
// with the point in its place.
char* CsvWriter::put_number(char* out, const char* p, const CsvColumn& c) {
  if (c.length <= 64) {
    // The common number, judged by its masks: a sign first, digits, at most one point.
    const NumberMasks m = number_masks(p, (c.length + 15) / 16);
    const std::uint64_t kept = ~m.padding & low_bits(c.length);
    if (!kept) return out;
    const auto first = static_cast<unsigned>(__builtin_ctzll(kept));
    const auto end = static_cast<unsigned>(64 - __builtin_clzll(kept));
    // For two blanks, -12.5 and one more blank, first is 2 and end is 7, so bits 2 to 6 are the
    // value.
    const std::uint64_t value = low_bits(end) & ~low_bits(first);
    const std::uint64_t points = m.point & value;
    // Passes when the value holds nothing but digits, points and signs, has no sign after its
    // first byte, at most one point (taking the lowest bit from points leaves nothing) and at
    // least one digit. A value that fails is not refused yet: number_text() below also knows
    // exponents.
    if ((value & ~(m.digit | m.point | m.sign)) == 0 && (m.sign & value & ~(std::uint64_t{1} << first)) == 0 &&
        (points & (points - 1)) == 0 && (m.digit & value) != 0)
      return copy_over(out, p + first, end - first);
  }
  std::size_t first = 0, end = c.length;
  while (first < end && padding(p[first])) ++first;
  while (end > first && padding(p[end - 1])) --end;
  if (first == end) return out;
  p += first;
  const std::size_t n = end - first;
  // Null makes encode() count the value as foreign. A number too large or too fine for
  // PostgreSQL's numeric is treated so as well, instead of failing the load.
  if (number_text(p, n)) return postgres() && !numeric_holds(p, n) ? nullptr : copy_over(out, p, n);
  const char* comma = static_cast<const char*>(std::memchr(p, ',', n));
  // A text with both, such as 1,234.5, does not say plainly which is the decimal sign and is
  // refused.
  if (!comma || std::memchr(p, '.', n)) return nullptr;
  const std::size_t before = static_cast<std::size_t>(comma - p), after = n - before - 1;
  // With 2 decimals, 12,50 has two digits after the comma and becomes 12.50, while 1,234 has three
  // and is refused. A second comma fails the test for digits.
  if (after != c.decimals || !std::all_of(comma + 1, p + n, digit)) return nullptr;
  copy_over(out, p, n);
  out[before] = '.';
  // The part before the comma has not been tested until now. On null the bytes already copied do
  // not matter, since encode() goes on from its own position.
  return number_text(out, n) ? out + n : nullptr;
}

// Pre: n > 0, as the first and last byte are looked at. The classes are joined over the whole text
// first, because the opening quote has to be decided before the first glyph is written.
char* CsvWriter::put_glyphs(char* out, const char* p, std::size_t n) {
  auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  std::uint8_t all = 0;
  for (std::size_t i = 0; i < n; ++i) all |= class_[byte(i)];
  if (postgres()) return put_glyph_run(out, p, n, all & kNeedsQuotes);
  bool quoted = (all & kNeedsQuotes) || (class_[byte(0)] & kBlank) || (class_[byte(n - 1)] & kBlank);
  if (quoted) *out++ = '"';
  out = put_glyph_run(out, p, n, quoted);
  if (quoted) *out++ = '"';
  return out;
}

// The tables hold the finished UTF-8, so doubling or escaping needs no test per byte. Enclosing
// quotes are the caller's business: a long memo comes through here in several runs and is enclosed
// once.
char* CsvWriter::put_glyph_run(char* out, const char* p, std::size_t n, bool quoted) {
  const auto& glyphs = quoted ? quoted_ : plain_;
  std::uint64_t invalid = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    out = put_glyph(out, glyphs[b]);
    invalid += (class_[b] & kInvalid) != 0;
  }
  page_.count_invalid(invalid);
  return out;
}

// A date of the calendar as YYYY-MM-DD; nothing for blanks, zeros and NUL bytes.
char* CsvWriter::put_date(char* out, const char* p, std::size_t n) {
  // The first test admits 0x30 to 0x3F; adding 6 then leaves 0x39 at 0x3F but takes 0x3A to 0x40,
  // which fails the second. After the first test no sum exceeds 0x45, so nothing carries into the
  // next byte.
  constexpr std::uint64_t k30 = 0x3030303030303030ull, kF0 = 0xF0F0F0F0F0F0F0F0ull, k06 = 0x0606060606060606ull;
  // Eight digits, tested a word at a time: every byte from 0x30 to 0x39.
  auto digits = [](std::uint64_t w) { return (w & kF0) == k30 && ((w + k06) & kF0) == k30; };
  if (n != 8 || !digits(load8(p))) {
    if (n == 8 && load8(p) == kEightBlanks) return out;
    // Padded or no date: the eight digits of a date may stand among blanks and NUL bytes.
    std::size_t first = 0;
    while (first < n && padding(p[first])) ++first;
    while (n > first && padding(p[n - 1])) --n;
    if (first == n || std::all_of(p + first, p + n, [](char c) { return c == '0'; })) return out;
    // What is left must be exactly eight digits; a shorter or longer run is foreign.
    if (n - first != 8 || !digits(load8(p + first))) return nullptr;
    p += first;
  }
  // Eight zeros also arrive here and count as an empty date. Another impossible one, such as
  // 20240230, gives null.
  if (!valid_date(digits_value(p, 4), digits_value(p + 4, 2), digits_value(p + 6, 2)))
    return load8(p) == k30 ? out : nullptr;
  std::memcpy(out, p, 4);
  out[4] = '-';
  std::memcpy(out + 5, p + 4, 2);
  out[7] = '-';
  std::memcpy(out + 8, p + 6, 2);
  return out + 10;
}

void CsvWriter::convert_names() {
  header_names_.clear();
  std::string utf8;
  for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
    const std::string& name = layout_.columns[i].name;
    // High bytes in a name count like those in a value, since names pass through the code page
    // too.
    high_text_ = high_text_ ||
                 std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    utf8.assign(name.size() * std::max(glyph_room_, sizeof(Utf8Glyph)) + CodePage::max_utf8(name.size()), ' ');
    std::size_t n = 0;
    if (page_.single_byte())
      n = static_cast<std::size_t>(put_glyph_run(utf8.data(), name.data(), name.size(), false) - utf8.data());
    else if (!name.empty()) n = page_.convert(name.data(), name.size(), utf8.data());
    header_names_.emplace_back(utf8.data(), n);
  }
}

void CsvWriter::put_header(TextBuffer& text) {
  text_ = &text;
  // For the spreadsheet programs that read a CSV as UTF-8 only after one.
  if (bom_) text.put("\xEF\xBB\xBF");
  convert_names();
  std::string utf8;
  for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
    const std::size_t n = header_names_[i].size();
    // The name is copied into a longer string because scan() and put_scanned() may read up to 15
    // bytes past its end.
    utf8.assign(n + kOvershoot, ' ');
    header_names_[i].copy(utf8.data(), n);
    char* out = text.room(2 * n + 3 + kOvershoot);  // quotes doubled, enclosing quotes, comma
    if (i > 0) *out++ = ',';
    // An empty name skips put_scanned(), which reads its first and last byte.
    text.set_end(n > 0 ? put_scanned(out, utf8.data(), n, scan(utf8.data(), n)) : out);
  }
  // A single nameless column, or none, would leave a blank line, so an empty name in quotes stands
  // there.
  if (layout_.columns.size() <= 1 && (layout_.columns.empty() || header_names_[0].empty())) text.put("\"\"");
  text.put("\r\n");
}

bool CsvWriter::put(const char* record, TextBuffer& text) {
  // Numbered before keep() is asked, so that the places noted with the counts include the records
  // left out.
  record_ = next_record_++;
  if (!keep(record)) return false;
  text_ = &text;
  // Room for the line without its text memos is enough here, because put_memo() asks the buffer
  // for more itself.
  text.set_end(encode(record, text.room(line_bound_), false));
  return true;
}

char* CsvWriter::line(const char* record, char* out) { return line_within(record, out, max_line()); }

// Returns out unchanged for a record that keep() leaves out, and null when its memos do not fit
// into room, are too long to stage or could not be read. The memos are staged before the first
// byte is written, as plain memory cannot grow in the middle of a line. Pre: without memo columns,
// room holds line_bound_ bytes, which is not tested.
char* CsvWriter::line_within(const char* record, char* out, std::size_t room) {
  record_ = next_record_++;
  if (!keep(record)) return out;
  if (has_memo_ && !stage_memos(record, room)) return nullptr;
  return encode(record, out, has_memo_);
}

// In PostgreSQL's format, the values that are NULL when they are empty.
constexpr bool null_when_empty(CsvValue v) {
  // Text and Varchar are not among them: a blank field is an empty string there, not NULL. Memos
  // write their own \N.
  return v == CsvValue::Number || v == CsvValue::Date || v == CsvValue::Logical || v == CsvValue::Decoded ||
         v == CsvValue::Empty;
}

char* CsvWriter::encode(const char* record, char* out, bool staged) {
  char* const start = out;
  // Whether a memo put anything on the line. Streaming may move out to another place, so with memo
  // columns the comparison with start at the end would tell nothing.
  bool memo_value = false;
  const bool postgres = this->postgres();
  for (const CsvColumn& c : layout_.columns) {
    if (&c != layout_.columns.data()) *out++ = separator_;
    const char* p = record + c.offset;
    // Asked before the value is looked at, so whatever bytes lie in a null field are never counted
    // as foreign.
    if (flag_bit(record + layout_.null_flags_offset, c.null_bit)) {
      if (postgres) out = put_null(out);
      continue;
    }
    // The value's writer moves this on: still equal to out means empty, null means bytes that are
    // no value of the field's kind.
    char* end = out;
    switch (c.value) {
      case CsvValue::Text:
        // put_short() has 64 bits for its masks and copies bytes unconverted, hence both
        // conditions.
        if (c.length <= 64 && ascii_) end = put_short(out, p, c);
        else end = put_text(out, p, unpadded_length(p, c.length));
        break;
      case CsvValue::Number: end = put_number(out, p, c); break;
      case CsvValue::Varchar: {
        const std::size_t n = varchar_length(p, c.length, flag_bit(record + layout_.null_flags_offset, c.short_bit));
        end = put_text(out, p, unpadded_length(p, n));
        break;
      }
      case CsvValue::Date: end = put_date(out, p, c.length); break;
      case CsvValue::Logical:
        // A field of no length counts as blank, without reading the byte of the next field.
        switch (c.length > 0 ? p[0] : ' ') {
          case 'T':
          case 't':
          case 'Y':
          case 'y':
            std::memcpy(out, "true", 4);
            end = out + 4;
            break;
          case 'F':
          case 'f':
          case 'N':
          case 'n':
            std::memcpy(out, "false", 5);
            end = out + 5;
            break;
          // These stand for a value not filled in, which is empty and not foreign; other letters
          // fall to the default.
          case '?':
          case ' ':
          case '\0': break;
          default: end = nullptr; break;
        }
        break;
      case CsvValue::Decoded: end = out + c.decoder(p, c.length, out); break;
      case CsvValue::Memo:
      case CsvValue::BinaryMemo:
        if (!reads_memo(c)) break;
        if (staged) {
          end = put_memo_value(staged_[static_cast<std::size_t>(&c - layout_.columns.data())], out, memo_value);
          break;
        }
        // The buffer must know of the line so far before put_memo() appends to it or flushes it.
        // Afterwards room is asked for anew, as the old position need not hold any more.
        text_->set_end(out);
        // put_memo() stands first, so that an earlier memo's true cannot skip the call.
        memo_value = put_memo(c, record) || memo_value;
        end = text_->room(line_bound_);
        break;
      case CsvValue::Empty: break;
      case CsvValue::Binary:
        if (postgres)
          end = bytea_text(
              out, p,
              c.short_bit < 0 ? c.length
                              : varchar_length(p, c.length, flag_bit(record + layout_.null_flags_offset, c.short_bit)));
        break;
      case CsvValue::Deleted:
        // Both literals have five bytes to copy, as "true" brings its closing NUL; end leaves that
        // one out.
        std::memcpy(out, record[0] == '*' ? "true" : "false", 5);
        end = out + (record[0] == '*' ? 4 : 5);
        break;
    }
    const auto column = static_cast<std::size_t>(&c - layout_.columns.data());
    if (end) {
      // On null, out stays where it was and whatever the writer left behind it is overwritten.
      out = postgres && end == out && null_when_empty(c.value) ? put_null(out) : end;
    } else {
      count_foreign(column);
      if (postgres) out = put_null(out);
    }
    if (dropped_nul_ != 0) {
      // put_text() and the memo writers do not know the column, so their dropped NUL bytes are
      // booked here and the counter starts at 0 for the next one.
      nul_bytes_.add(dropped_nul_, record_, column);
      dropped_nul_ = 0;
    }
  }
  if (postgres) {
    *out++ = '\n';
    return out;
  }
  // A line of nothing would be read as no record at all.
  if (layout_.columns.size() <= 1 && (has_memo_ ? !memo_value : out == start)) {
    *out++ = '"';
    *out++ = '"';
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace quarnel
