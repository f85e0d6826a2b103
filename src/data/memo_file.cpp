/*
 * Finds memo texts by block number in three file layouts and streams them to a sink in pieces. The
 * constructor settles the block size, from the layout or the file's header; read_memo then checks
 * a block's place and any stated length before its text goes out. Bytes come through view, which
 * serves them from cached pages or, for longer runs, from a window. read_into notes a failed read
 * in failed_, and read turns that into ReadError whatever the lower steps returned.
 */
#include "data/memo_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/byte_order.h"

namespace quarnel {

namespace {

constexpr std::uint32_t kDbase3Block = 512;
constexpr std::uint64_t kFoxHeader = 512;
constexpr std::size_t kBlockHeader = 8;

}  // namespace

// A 4-byte field is taken as binary even if it holds digits. Other lengths are decimal text:
// blanks around the number are dropped, an all-blank field gives 0, which read answers with an
// empty text, and a blank between digits gives nothing.
std::optional<std::uint32_t> memo_block(const char* field, std::size_t length) {
  if (length == 4) return le32(field);
  std::size_t i = 0, end = length;
  while (i < end && field[i] == ' ') ++i;
  while (end > i && field[end - 1] == ' ') --end;
  std::uint64_t block = 0;
  for (; i < end; ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    block = block * 10 + static_cast<std::uint64_t>(field[i] - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the field is:
    // 4294967296 is refused at its last digit.
    if (block > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(block);
}

MemoFile::MemoFile(DosFile file, MemoLayout layout)
    : file_(std::make_shared<const DosFile>(std::move(file))), layout_(layout) {
  long long size = file_->size();
  size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  window_.resize(kWindow);
  pages_.resize(kPages * kPage);
  // No offset reaches this page number, so it marks an empty slot; 0 would pass for the first
  // page.
  cached_.assign(kPages, ~std::uint64_t{0});
  const char* header = nullptr;
  switch (layout_) {
    case MemoLayout::Dbase3:
      block_size_ = kDbase3Block;
      first_block_offset_ = kDbase3Block;
      break;
    case MemoLayout::Dbase4:
      // Writers leave the size at offset 20 as 0 when it is the standard 512.
      if (view(0, 22, header) >= 22) {
        std::uint32_t stated = le16(header + 20);
        block_size_ = stated == 0 ? kDbase3Block : stated;
        // A block too small for its own header makes the size unusable, and read_memo then answers
        // Damaged for every block but 0.
        if (block_size_ < kBlockHeader) block_size_ = 0;
      }
      first_block_offset_ = block_size_;
      break;
    case MemoLayout::Fox:
      if (view(0, 8, header) >= 8) block_size_ = be16(header + 6);
      first_block_offset_ = kFoxHeader;
      break;
  }
  // Kept apart because read clears failed_ each time, while a header that could not be read stays
  // unknown.
  header_failed_ = failed_;
}

// Shares the open file but has buffers of its own, and copies no view, since view_ would point
// into the other object's memory.
MemoFile::MemoFile(const MemoFile& other)
    : file_(other.file_),
      layout_(other.layout_),
      size_(other.size_),
      block_size_(other.block_size_),
      first_block_offset_(other.first_block_offset_),
      window_(kWindow),
      pages_(kPages * kPage),
      cached_(kPages, ~std::uint64_t{0}),
      header_failed_(other.header_failed_) {}

bool MemoFile::read_into(char* into, std::uint64_t offset, std::size_t n) {
  // The file as it was when opened: a read that gives less of it has failed.
  const long long got = file_->read_at(static_cast<long long>(offset), into, n);
  if (got == static_cast<long long>(n)) return true;
  failed_ = true;
  system_error_ = got < 0 ? errno : 0;
  return false;
}

bool MemoFile::view_page(std::uint64_t offset, std::size_t need, bool& read_failed) {
  const std::uint64_t page = offset / kPage, start = page * kPage;
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPage, size_ - start));
  // A span that runs into the next page is left to the window; the last page is accepted, as
  // nothing lies beyond it.
  if (offset + need > start + length && start + length < size_) return false;
  const std::size_t slot = page % kPages;
  char* data = pages_.data() + slot * kPage;
  if (cached_[slot] != page) {
    // Cleared first: a failed read may have overwritten part of the old page, and the slot must
    // not claim to hold it.
    cached_[slot] = ~std::uint64_t{0};
    if (!read_into(data, start, length)) {
      read_failed = true;
      return false;
    }
    cached_[slot] = page;
  }
  view_ = data;
  view_start_ = start;
  view_length_ = length;
  return true;
}

// The pointer holds only until the next call, and the count returned may be below need near the
// end of the file.
std::size_t MemoFile::view(std::uint64_t offset, std::size_t need, const char*& p) {
  if (offset >= size_) return 0;
  const std::uint64_t view_end = view_start_ + view_length_;
  const bool inside = view_length_ > 0 && offset >= view_start_ && offset < view_end;
  if (!inside || (view_end - offset < need && view_end < size_)) {
    // A text that goes on past its view is read on in pieces twice as long each time, as
    // far as the window.
    const bool onward = view_length_ > 0 && offset == view_end;
    bool read_failed = false;
    if (onward || !view_page(offset, need, read_failed)) {
      view_length_ = 0;
      if (read_failed) return 0;
      const std::size_t chunk = onward ? std::min(kWindow, 2 * (view_end - view_start_)) : std::max(need, kPage);
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size_ - offset));
      if (!read_into(window_.data(), offset, wanted)) return 0;
      view_ = window_.data();
      view_start_ = offset;
      view_length_ = wanted;
    }
  }
  const auto at = static_cast<std::size_t>(offset - view_start_);
  p = view_ + at;
  return view_length_ - at;
}

bool MemoFile::pass_on(std::uint64_t offset, std::uint64_t length, MemoSink& sink) {
  while (length > 0) {
    const char* p = nullptr;
    std::size_t n = view(offset, 1, p);
    if (n == 0) return false;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, length));
    // A sink that wants no more ends the text early, which counts as success.
    if (!sink.text(p, n)) return true;
    offset += n;
    length -= n;
  }
  return true;
}

MemoFile::Outcome MemoFile::read(std::uint32_t block, MemoSink& sink, bool any_block) {
  if (header_failed_ && block != 0) return Outcome::ReadError;
  failed_ = false;
  const Outcome outcome = read_memo(block, sink, any_block);
  return failed_ ? Outcome::ReadError : outcome;
}

MemoFile::Outcome MemoFile::read_memo(std::uint32_t block, MemoSink& sink, bool any_block) {
  if (block == 0) return Outcome::Text;
  if (block_size_ == 0) return Outcome::Damaged;
  const std::uint64_t offset = std::uint64_t{block} * block_size_;
  // With 64-byte blocks in the Fox layout, block 7 begins at 448, inside the 512-byte header, and
  // is refused; block 8, at 512, is the first allowed.
  if (offset < first_block_offset_ || offset >= size_) return Outcome::Damaged;

  const char* p = nullptr;
  if (layout_ == MemoLayout::Dbase3) {
    // The text ends at the first 0x1A, or at the end of the file.
    for (std::uint64_t at = offset;;) {
      std::size_t n = view(at, 1, p);
      if (n == 0) return at < size_ ? Outcome::Damaged : Outcome::Text;
      const void* end = std::memchr(p, 0x1A, n);
      std::size_t text = end ? static_cast<std::size_t>(static_cast<const char*>(end) - p) : n;
      if (text > 0 && !sink.text(p, text)) return Outcome::Text;
      if (end) return Outcome::Text;
      at += n;
    }
  }

  if (view(offset, kBlockHeader, p) < kBlockHeader) return Outcome::Damaged;
  auto header = reinterpret_cast<const unsigned char*>(p);
  std::uint64_t start = offset + kBlockHeader, length = 0;
  if (layout_ == MemoLayout::Dbase4) {
    if (!(header[0] == 0xFF && header[1] == 0xFF && header[2] == 0x08 && header[3] == 0x00)) return Outcome::Damaged;
    std::uint32_t stated = le32(header + 4);  // counts the block header too
    if (stated < kBlockHeader) return Outcome::Damaged;
    length = stated - kBlockHeader;
  } else {
    std::uint32_t type = be32(header);
    length = be32(header + 4);
    // Checked before the type, so Binary is returned only for a block that fits in the file.
    if (start + length > size_) return Outcome::Damaged;
    if (type != 1 && !any_block) return Outcome::Binary;
  }
  if (start + length > size_) return Outcome::Damaged;
  return pass_on(start, length, sink) ? Outcome::Text : Outcome::Damaged;
}

}  // namespace quarnel
