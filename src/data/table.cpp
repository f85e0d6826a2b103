#include "data/table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data/file_name.h"
#include "runtime/runtime.h"
#include "runtime/text.h"

namespace quarnel {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kMaxRecordLength = 65535;
constexpr std::size_t kSmallBlock = 4096;
constexpr std::size_t kSmallBlockLimit = 3584;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}


// A name field: up to the first NUL or blank, at most 10 characters, upper case.
std::string field_name(const unsigned char* p) {
  std::string name;
  for (int i = 0; i < 10 && p[i] != 0 && p[i] != ' '; ++i) name += ascii_upper(static_cast<char>(p[i]));
  return name;
}

Field parse_descriptor(const unsigned char* d) {
  Field f;
  f.name = field_name(d);
  switch (d[11]) {
    case 'C':
      f.kind = FieldKind::Character;
      f.length = u16(d + 16);  // the decimal byte is the high byte of the length
      break;
    case 'N':
      f.kind = FieldKind::Numeric;
      f.length = d[16];
      f.decimals = d[17];
      break;
    case 'D': f.kind = FieldKind::Date; f.length = d[16]; break;
    case 'L': f.kind = FieldKind::Logical; f.length = d[16]; break;
    case 'M': f.kind = FieldKind::Memo; f.length = d[16]; break;
    default:
      // Its bytes still count, so the fields after it are read where they are stored.
      f.kind = FieldKind::Other;
      f.length = d[16];
      break;
  }
  return f;
}

std::string alias_of(const std::string& path) {
  auto slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() >= 2 && base[1] == ':' && slash == std::string::npos) base = base.substr(2);
  base = base.substr(0, base.find('.'));
  if (base.size() > 10) base.resize(10);
  for (auto& c : base) c = ascii_upper(c);
  return base;
}

}  // namespace

std::unique_ptr<Table> Table::read(DosFile file, const std::string& path) {
  std::unique_ptr<Table> t(new Table);
  if (file.read(t->header_.data(), kHeaderSize) != static_cast<long long>(kHeaderSize)) return nullptr;
  if ((t->header_[0] & 0x7F) != 3) return nullptr;
  t->header_length_ = u16(&t->header_[8]);
  if (t->header_length_ < kHeaderSize) return nullptr;
  t->record_count_ = u32(&t->header_[4]);

  std::size_t area = t->header_length_ - kHeaderSize;
  std::vector<unsigned char> descriptors(area);
  if (area > 0 && file.read(descriptors.data(), area) != static_cast<long long>(area)) return nullptr;
  std::size_t length = 1;
  bool memo = false;
  for (std::size_t at = 0; area - at >= kDescriptorSize && descriptors[at] != 0x0D; at += kDescriptorSize) {
    Field f = parse_descriptor(&descriptors[at]);
    f.offset = static_cast<std::uint32_t>(length);
    length += f.length;
    if (length > kMaxRecordLength) return nullptr;
    memo = memo || f.kind == FieldKind::Memo;
    t->fields_.push_back(std::move(f));
  }
  t->record_length_ = length;

  if (memo) {
    int code = 0;
    std::string memo_path = resolve_file_name(memo_file_name(path), ".DBT");
    t->memo_ = DosFile::open(memo_path, Access::Read, Sharing::DenyAll, code);
    runtime().dos_error = code;
    if (!t->memo_.is_open()) return nullptr;
  }

  long long size = file.size();
  std::uint64_t stored = size > t->header_length_ ? static_cast<std::uint64_t>(size) - t->header_length_ : 0;
  t->readable_ = std::min<std::uint64_t>(t->record_count_, (stored + length - 1) / length);
  t->file_ = std::move(file);
  t->file_pos_ = -1;
  t->record_.assign(length + kRecordSlack, ' ');
  t->alias = alias_of(path);
  if (length < kSmallBlockLimit) t->set_block_buffer(kSmallBlock);
  t->go_top();
  return t;
}

void Table::read_at(std::uint64_t offset, char* into, std::size_t n) {
  long long got = 0;
  if (file_pos_ != static_cast<long long>(offset)) file_pos_ = file_.seek(static_cast<long long>(offset), 0);
  if (file_pos_ >= 0) got = file_.read(into, n);
  if (got < 0) got = 0;
  file_pos_ = got > 0 ? file_pos_ + got : -1;
  if (static_cast<std::size_t>(got) < n) std::memset(into + got, ' ', n - static_cast<std::size_t>(got));
}

void Table::load_block(std::uint64_t k) {
  std::uint64_t fits = (block_.size() - kRecordSlack) / record_length_;
  std::uint64_t n = std::min<std::uint64_t>(fits, readable_ - k + 1);
  read_at(header_length_ + (k - 1) * record_length_, block_.data(), n * record_length_);
  block_first_ = k;
  block_end_ = k + n;
}

bool Table::go_to(std::uint64_t k) {
  if (k < 1 || k > readable_) {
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
    read_at(header_length_ + (k - 1) * record_length_, record_.data(), record_length_);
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

WorkArea* WorkAreas::at(int area) const {
  return area >= 1 && area <= kAreas ? areas_[area].get() : nullptr;
}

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

void USE(const Value& name) {
  WorkAreas& areas = work_areas();
  int area = areas.current();
  areas.close(area);
  if (!name.is_text() || area > WorkAreas::kUserAreas) return;
  for (;;) {
    runtime().net_error = false;
    std::string path = resolve_file_name(name.text(), ".DBF");
    int code = 0;
    // Read only: the system never writes a table, and a table the user may read but not
    // write still opens. The exclusive lock keeps other programs from changing it meanwhile.
    DosFile file = DosFile::open(path, Access::Read, Sharing::DenyAll, code);
    runtime().dos_error = code;
    if (!file.is_open()) {
      if (code == kDosAccessDenied) runtime().net_error = true;
      if (runtime().raise(RuntimeError{kOpenError, "USE", {}, false})) continue;
      return;
    }
    std::unique_ptr<Table> table;
    try {
      table = Table::read(std::move(file), path);
    } catch (const std::bad_alloc&) {
      runtime().raise(RuntimeError{kOutOfMemory, "USE", {}, false});
      return;
    }
    if (table) areas.put(area, std::move(table));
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
