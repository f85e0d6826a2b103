#include "data/table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "data/byte_order.h"
#include "data/field_kinds.h"
#include "data/file_name.h"
#include "platform/file_path.h"
#include "platform/output_destination.h"
#include "runtime/quoted_name.h"
#include "runtime/runtime.h"
#include "runtime/text.h"

namespace quarnel {

namespace {

constexpr std::size_t kHeaderSize = 32;  // the part of the header every layout shares
constexpr std::size_t kMaxRecordLength = 65535;
constexpr std::size_t kSmallBlock = 4096;
constexpr std::size_t kSmallBlockLimit = 3584;

using Family = TableFamily;

// Where the descriptors start and where each keeps its parts.
struct Layout {
  std::size_t header;      // header bytes before the first descriptor
  std::size_t descriptor;  // bytes of one descriptor
  std::size_t name;        // longest name
  std::size_t type;        // offsets within a descriptor
  std::size_t length;
  std::size_t decimals;
  bool long_character;  // a C field's decimal byte may be the high byte of its length
};
constexpr Layout kDbase2Layout{8, 16, 10, 11, 12, 15, false};
constexpr Layout kDbase3Layout{32, 32, 10, 11, 16, 17, true};
constexpr Layout kDbase7Layout{68, 48, 31, 32, 33, 34, true};
// A dBASE II header holds 32 descriptors and their terminator; the records follow it.
constexpr std::size_t kDbase2Descriptors = 32;
constexpr std::uint16_t kDbase2Header = 521;
constexpr std::size_t kVisualFoxProFlags = 18;  // descriptor byte of the field flags
constexpr unsigned char kNullable = 0x02;

// A name field up to the first NUL, at most `longest` characters. The name a program uses
// also ends at a blank and is upper case; the stored one keeps both.
std::string field_name(const unsigned char* p, std::size_t longest, bool as_used) {
  std::string name;
  for (std::size_t i = 0; i < longest && p[i] != 0 && !(as_used && p[i] == ' '); ++i)
    name += as_used ? ascii_upper(static_cast<char>(p[i])) : static_cast<char>(p[i]);
  return name;
}

FieldKind kind_of(unsigned char type, Family family) {
  if (family == Family::Dbase2) {
    switch (type) {
      case 'C': return FieldKind::Character;
      case 'N': return FieldKind::Numeric;
      case 'L': return FieldKind::Logical;
      default: return FieldKind::Other;
    }
  }
  switch (type) {
    case 'C': return FieldKind::Character;
    case 'N': return FieldKind::Numeric;
    case 'F': return FieldKind::Float;
    case 'D': return FieldKind::Date;
    case 'L': return FieldKind::Logical;
    case 'M':
    case 'G':
    case 'P':
    case 'W': return FieldKind::Memo;
    case 'B': return family == Family::VisualFoxPro ? FieldKind::Double : FieldKind::Memo;
    // Other writers than dBASE 7 store O in its order too.
    case 'O': return FieldKind::OrderedDouble;
    default: break;
  }
  if (family == Family::VisualFoxPro) {
    switch (type) {
      case 'I': return FieldKind::Integer;
      case 'Y': return FieldKind::Currency;
      case 'T': return FieldKind::DateTime;
      case 'V': return FieldKind::Varchar;
      case 'Q': return FieldKind::Varbinary;
      case '0': return FieldKind::NullFlags;
      default: break;
    }
  }
  if (family == Family::Dbase7) {
    switch (type) {
      case 'I':
      case '+': return FieldKind::OrderedInteger;
      case '@': return FieldKind::Timestamp;
      default: break;
    }
  }
  return FieldKind::Other;
}

// The size a binary kind is stored in; 0 for kinds of any length.
std::size_t binary_size(FieldKind kind) {
  switch (kind) {
    case FieldKind::Integer:
    case FieldKind::OrderedInteger: return kIntegerSize;
    case FieldKind::Currency:
    case FieldKind::Double:
    case FieldKind::OrderedDouble:
    case FieldKind::DateTime:
    case FieldKind::Timestamp: return kEightByteSize;
    default: return 0;
  }
}

// A C field's length is its length byte here; its decimal byte, which may be the high byte
// of its length, is left in `decimals` for the caller to decide on.
Field parse_descriptor(const unsigned char* d, const Layout& layout, Family family) {
  Field f;
  f.name = field_name(d, layout.name, true);
  // The stored name may fill its whole place, the 11th byte too (or the 32nd of dBASE 7).
  f.stored_name = field_name(d, layout.type, false);
  f.type = static_cast<char>(d[layout.type]);
  f.kind = kind_of(d[layout.type], family);
  // Any other kind's bytes still count, so the fields after it are read where they are stored.
  f.length = d[layout.length];
  if (f.kind == FieldKind::Numeric || f.kind == FieldKind::Float ||
      (f.kind == FieldKind::Character && layout.long_character))
    f.decimals = d[layout.decimals];
  // A binary field of another size holds no value this reader could decode.
  if (std::size_t size = binary_size(f.kind); size != 0 && f.length != size) f.kind = FieldKind::Other;
  return f;
}

// Long character fields keep the high byte of their length in the decimal byte, and writers
// of other programs (spreadsheets) put a decimal count there. The record length the header
// states tells the two apart: the long reading, unless it disagrees with that length and
// the length bytes alone agree with it.
void settle_character_lengths(std::vector<Field>& fields, std::uint16_t stated) {
  std::uint64_t long_reading = 1, short_reading = 1;
  for (const Field& f : fields) {
    short_reading += f.length;
    long_reading += f.length + (f.kind == FieldKind::Character ? 256u * f.decimals : 0u);
  }
  const bool decimal_counts = long_reading != stated && short_reading == stated;
  for (Field& f : fields) {
    if (f.kind != FieldKind::Character || decimal_counts) continue;
    f.length = static_cast<std::uint16_t>(f.length + 256u * f.decimals);
    f.decimals = 0;
  }
}

// The dBASE III header of a table of these fields, record count and record start: what a
// dBASE II table reads as. Its date of last update is in month, day, year order.
std::array<unsigned char, 32> dbase3_image(const unsigned char* dbase2, std::uint32_t count, std::uint16_t header,
                                           std::size_t record_length) {
  std::array<unsigned char, 32> image{};
  image[0] = 0x03;
  image[1] = dbase2[5];
  image[2] = dbase2[3];
  image[3] = dbase2[4];
  for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<unsigned char>(count >> (8 * i));
  image[8] = static_cast<unsigned char>(header & 0xFF);
  image[9] = static_cast<unsigned char>(header >> 8);
  image[10] = static_cast<unsigned char>(record_length & 0xFF);
  image[11] = static_cast<unsigned char>(record_length >> 8);
  return image;
}

// Visual FoxPro numbers the bits of its NullFlags field in field order: one for each field
// of variable length, then one for each field that may be null.
void number_null_bits(std::vector<Field>& fields, const std::vector<unsigned char>& flags) {
  auto nulls =
      std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.kind == FieldKind::NullFlags; });
  if (nulls == fields.end()) return;
  const int bits = 8 * nulls->length;
  int next = 0;
  auto take = [&next, bits] { return static_cast<std::int16_t>(next < bits ? next++ : -1); };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind == FieldKind::NullFlags) continue;
    if (fields[i].type == 'V' || fields[i].type == 'Q') {
      std::int16_t bit = take();
      fields[i].short_bit = bit;
    }
    if (flags[i] & kNullable) fields[i].null_bit = take();
  }
}

std::string alias_of(const std::string& path) {
  std::string base = final_name(path);
  base = base.substr(0, base.find('.'));
  if (base.size() > 10) base.resize(10);
  for (auto& c : base) c = ascii_upper(c);
  return base;
}

}  // namespace

std::optional<TableFamily> table_family(unsigned char version) {
  switch (version) {
    case 0x02: return TableFamily::Dbase2;
    case 0x03:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0xCB:
    case 0xE5: return TableFamily::Dbase;
    case 0xF5:
    case 0xFB: return TableFamily::FoxPro;
    case 0x30:
    case 0x31:
    case 0x32: return TableFamily::VisualFoxPro;
    case 0x04:
    case 0x8C: return TableFamily::Dbase7;
    default: return std::nullopt;
  }
}

MemoLayout memo_layout(unsigned char version) {
  const std::optional<TableFamily> family = table_family(version);
  if (family == TableFamily::FoxPro || family == TableFamily::VisualFoxPro) return MemoLayout::Fox;
  return version == 0x83 ? MemoLayout::Dbase3 : MemoLayout::Dbase4;
}

std::unique_ptr<Table> Table::read(DosFile file, const std::string& path, TableRefusal* refusal, TableOpening opening) {
  TableRefusal unused;
  std::string& why = (refusal ? *refusal : unused).reason;
  const std::string too_short = "not a dBASE table (the file is shorter than its header)";
  // A header read that fails says why in the system's words; one that comes up short
  // says `short_reason`.
  auto read_whole = [&file, &why](void* into, std::size_t n, const std::string& short_reason) {
    if (file.read(into, n) == static_cast<long long>(n)) return true;
    why =
        file.last_system_error() != 0 ? system_error_words(file.last_system_error(), file.last_error()) : short_reason;
    return false;
  };
  std::unique_ptr<Table> t(new Table);
  // Whatever the program writes there would go into the table.
  if (const std::optional<std::string> stream = standard_stream_on(file.fd())) {
    why = "refused: " + *stream + " is this table";
    return nullptr;
  }
  if (!read_whole(t->header_.data(), kHeaderSize, too_short)) return nullptr;
  const std::optional<Family> family = table_family(t->header_[0]);
  if (!family) {
    why = "not a dBASE table (version byte " + hex_byte(t->header_[0]) + ")";
    return nullptr;
  }
  const bool dbase2 = *family == Family::Dbase2;
  const Layout& layout = dbase2 ? kDbase2Layout : *family == Family::Dbase7 ? kDbase7Layout : kDbase3Layout;
  std::vector<unsigned char> descriptors;
  std::uint16_t stated_length = 0;
  if (dbase2) {
    std::vector<unsigned char> head(kDbase2Header);
    std::copy(t->header_.begin(), t->header_.end(), head.begin());
    const std::size_t rest = kDbase2Header - kHeaderSize;
    if (!read_whole(head.data() + kHeaderSize, rest, too_short)) return nullptr;
    t->header_length_ = kDbase2Header;
    t->record_count_ = le16(&head[1]);
    stated_length = le16(&head[6]);
    descriptors.assign(head.begin() + layout.header,
                       head.begin() + layout.header + kDbase2Descriptors * layout.descriptor);
  } else {
    std::vector<unsigned char> rest_of_header(layout.header - kHeaderSize);  // read but not used
    if (!rest_of_header.empty() && !read_whole(rest_of_header.data(), rest_of_header.size(), too_short)) return nullptr;
    t->header_length_ = le16(&t->header_[8]);
    if (t->header_length_ < layout.header) {
      why = "not a dBASE table (header length " + std::to_string(t->header_length_) + ")";
      return nullptr;
    }
    t->record_count_ = le32(&t->header_[4]);
    stated_length = le16(&t->header_[10]);
    descriptors.resize(t->header_length_ - layout.header);
    if (!descriptors.empty() &&
        !read_whole(descriptors.data(), descriptors.size(), "the field descriptors are cut short"))
      return nullptr;
  }

  const std::size_t area = descriptors.size();
  std::vector<unsigned char> flags;
  for (std::size_t at = 0; area - at >= layout.descriptor && descriptors[at] != 0x0D; at += layout.descriptor) {
    t->fields_.push_back(parse_descriptor(&descriptors[at], layout, *family));
    flags.push_back(*family == Family::VisualFoxPro ? descriptors[at + kVisualFoxProFlags] : 0);
  }
  settle_character_lengths(t->fields_, stated_length);
  std::size_t length = 1;
  bool memo = false;
  for (Field& f : t->fields_) {
    f.offset = static_cast<std::uint32_t>(length);
    length += f.length;
    if (length > kMaxRecordLength) {
      why = "the records are longer than 65535 bytes";
      return nullptr;
    }
    memo = memo || f.kind == FieldKind::Memo;
  }
  if (*family == Family::VisualFoxPro) number_null_bits(t->fields_, flags);
  t->record_length_ = length;
  if (dbase2) {
    // No other check tells such a file from one that only begins with the byte 0x02.
    for (const Field& f : t->fields_) {
      if (f.kind == FieldKind::Other) {
        const auto type = static_cast<unsigned char>(f.type);
        why = "not a dBASE II table (a field of type " +
              (type > ' ' && type < 0x7F ? std::string(1, f.type) : hex_byte(type)) + ")";
        return nullptr;
      }
    }
    if (stated_length != length) {
      why = "not a dBASE II table (record length " + std::to_string(stated_length) + ", its fields give " +
            std::to_string(length) + ")";
      return nullptr;
    }
    t->header_ = dbase3_image(t->header_.data(), t->record_count_, t->header_length_, length);
  }

  if (memo) {
    int code = 0;
    const bool fox = t->memo_layout() == MemoLayout::Fox;
    // The table's own path already went through the name rule.
    std::string memo_path = resolve_file_name(memo_file_name(path, fox ? ".FPT" : ".DBT"), ".DBT", NameSource::Listed);
    int err = 0;
    t->memo_ = DosFile::open(memo_path, Access::Read, Sharing::DenyAll, code, &err);
    runtime().dos_error = code;
    runtime().system_error = err;
    t->memo_path_ = memo_path;
    if (!t->memo_.is_open() && code == kDosNotFound && opening.missing_memo_allowed) {
      t->memo_missing_ = true;
    } else if (!t->memo_.is_open()) {
      const std::string memo_name = quoted_name(split_path(memo_path).name);
      why = code == kDosNotFound ? "memo file " + memo_name + " not found"
            : is_special_file(memo_path)
                ? "memo file " + memo_name + " is not a regular file"
                : "memo file " + memo_name + " cannot be opened: " + system_error_words(err, code);
      if (refusal) refusal->memo_not_found = code == kDosNotFound;
      return nullptr;
    }
    if (const std::optional<std::string> stream =
            t->memo_.is_open() ? standard_stream_on(t->memo_.fd()) : std::nullopt) {
      why = "refused: " + *stream + " is its memo file " + quoted_name(split_path(memo_path).name);
      return nullptr;
    }
  }

  long long size = file.size();
  std::uint64_t stored = size > t->header_length_ ? static_cast<std::uint64_t>(size) - t->header_length_ : 0;
  // The end-of-file byte after the last whole record is no record of its own, even when the
  // header counts more records than the file holds.
  if (char last = 0; length > 1 && stored % length == 1 && file.read_at(size - 1, &last, 1) == 1 && last == 0x1A)
    --stored;
  t->records_held_ = std::min<std::uint64_t>(t->record_count_, (stored + length - 1) / length);
  t->reader_ =
      RecordReader(std::move(file), t->header_length_, length, size > 0 ? static_cast<std::uint64_t>(size) : 0);
  t->record_.assign(length + kRecordSlack, ' ');
  t->alias = alias_of(path);
  if (length < kSmallBlockLimit) t->set_block_buffer(kSmallBlock);
  t->go_top();
  return t;
}

bool RecordReader::read(std::uint64_t first, std::size_t count, char* into, int* system_error) const {
  const std::size_t n = count * record_length_;
  const std::uint64_t offset = header_length_ + (first - 1) * record_length_;
  // What the file held when it was opened is read; only the bytes past its end then are
  // blanks, the end of a last record cut short.
  const std::size_t held = offset < size_ ? static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset)) : 0;
  if (held > 0) {
    const long long got = file_ ? file_->read_at(static_cast<long long>(offset), into, held) : -1;
    if (got != static_cast<long long>(held)) {
      if (system_error) *system_error = got < 0 ? (file_ ? errno : EBADF) : 0;
      return false;
    }
  }
  std::memset(into + held, ' ', n - held);
  return true;
}

void Table::load_block(std::uint64_t k) {
  const std::uint64_t fits = (block_.size() - kRecordSlack) / record_length_;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(fits, records_held_ - k + 1));
  block_first_ = block_end_ = 0;
  if (int err = 0; !reader_.read(k, n, block_.data(), &err)) raise_read_error(err);
  block_first_ = k;
  block_end_ = k + n;
}

void raise_read_error(int system_error) {
  runtime().dos_error = kDosReadFault;
  runtime().system_error = system_error;
  runtime().raise(RuntimeError{kReadError, "", {}, false});
  runtime().quit(kExitError);  // its handler ends the system; so does this, should one return
}

bool Table::go_to(std::uint64_t k) {
  if (k < 1 || k > records_held_) {
    recno_ = static_cast<std::uint64_t>(record_count_) + 1;
    eof_ = true;
    std::fill(record_.begin(), record_.end(), ' ');
    current_ = record_.data();
    return true;
  }
  if (!block_.empty()) {
    if (k < block_first_ || k >= block_end_) load_block(k);
    current_ = block_.data() + (k - block_first_) * record_length_;
  } else {
    if (int err = 0; !reader_.read(k, 1, record_.data(), &err)) raise_read_error(err);
    current_ = record_.data();
  }
  recno_ = k;
  eof_ = false;
  return false;
}

void Table::set_block_buffer(std::size_t bytes) {
  block_first_ = block_end_ = 0;
  if (bytes < record_length_) bytes = 0;
  block_.assign(bytes == 0 ? 0 : bytes - bytes % record_length_ + kRecordSlack, ' ');
  block_.shrink_to_fit();
  if (!eof_) go_to(recno_);
}

// --- Work areas.

WorkAreas::WorkAreas() = default;

void WorkAreas::select(int area) {
  if (area >= 1 && area <= kAreas) current_ = area;
}

WorkArea* WorkAreas::at(int area) const { return area >= 1 && area <= kAreas ? areas_[area].get() : nullptr; }

Table* WorkAreas::table(int area) const { return dynamic_cast<Table*>(at(area)); }

void WorkAreas::put(int area, std::unique_ptr<WorkArea> content) {
  if (area < 1 || area > kAreas) return;
  content->number = area;
  areas_[area] = std::move(content);
}

void WorkAreas::close(int area) {
  if (area < 1 || area > kAreas || !areas_[area]) return;
  // Out of its slot first: a failure while it closes may end the system, whose closing of
  // every area must not find it half closed.
  std::unique_ptr<WorkArea> content = std::move(areas_[area]);
  content->close();
}

void WorkAreas::close_all() {
  for (int area = 1; area <= kAreas; ++area) close(area);
  current_ = 1;
}

int WorkAreas::find_alias(const std::string& alias) const {
  for (int area = 1; area <= kUserAreas; ++area)
    if (areas_[area] && areas_[area]->alias == alias) return area;
  return 0;
}

WorkAreas& work_areas() {
  static WorkAreas* areas = [] {
    auto* a = new WorkAreas;
    runtime().on_quit("data", [a] { a->close_all(); });
    return a;
  }();
  return *areas;
}

// --- The routines.

TableOpen open_table(const std::string& name, NameSource source, TableOpening opening) {
  TableOpen open;
  open.path = resolve_file_name(name, ".DBF", source);
  // Read only: the system never writes a table, and a table the user may read but not
  // write still opens. The exclusive lock keeps other programs from changing it meanwhile.
  DosFile file = DosFile::open(open.path, Access::Read, Sharing::DenyAll, open.dos_error, &open.system_error);
  if (!file.is_open()) {
    if (is_special_file(open.path))
      open.refusal = TableRefusal{"not a regular file"};  // no table, like a file of the wrong format
    return open;
  }
  try {
    TableRefusal refusal;
    open.table = Table::read(std::move(file), open.path, &refusal, opening);
    if (!open.table) open.refusal = std::move(refusal);
  } catch (const std::bad_alloc&) {
    open.out_of_memory = true;
  }
  return open;
}

void USE(const Value& name, NameSource source, TableOpening opening) {
  WorkAreas& areas = work_areas();
  int area = areas.current();
  areas.close(area);
  areas.set_refusal(std::nullopt);
  if (!name.is_text() || area > WorkAreas::kUserAreas) return;
  for (;;) {
    runtime().net_error = false;
    // A table read after its file opened may leave its memo file's code there.
    runtime().dos_error = kDosOk;
    runtime().system_error = 0;
    TableOpen open = open_table(name.text(), source, opening);
    if (open.dos_error != kDosOk) {
      runtime().dos_error = open.dos_error;
      runtime().system_error = open.system_error;
    }
    if (open.out_of_memory) {
      runtime().raise(RuntimeError{kOutOfMemory, "USE", {}, false});
      return;
    }
    if (open.refusal) {
      areas.set_refusal(WorkAreas::Refusal{open.path, open.refusal->reason, open.refusal->memo_not_found});
      return;
    }
    if (!open.table) {
      if (open.dos_error == kDosAccessDenied) runtime().net_error = true;
      if (runtime().raise(RuntimeError{kOpenError, "USE", {}, false})) continue;
      return;
    }
    areas.put(area, std::move(open.table));
    return;
  }
}

void SELECT(const Value& area) {
  WorkAreas& areas = work_areas();
  if (area.is_number()) {
    long long n = area.as_int();
    if (n >= 1 && n <= WorkAreas::kUserAreas) areas.select(static_cast<int>(n));
    return;
  }
  if (!area.is_text()) return;
  std::string name = area.text();
  for (auto& c : name) c = ascii_upper(c);
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'J') {
    areas.select(name[0] - 'A' + 1);
    return;
  }
  if (int n = areas.find_alias(name)) areas.select(n);
}

long LASTREC() {
  Table* t = work_areas().current_table();
  return t ? static_cast<long>(t->record_count()) : 0;
}

void CLOSE_TABLES() { work_areas().close_all(); }

bool NETERR() { return runtime().net_error; }

int DOSERROR() { return runtime().dos_error; }

}  // namespace quarnel
