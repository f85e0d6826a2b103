// Memo files: the texts of a table's memo fields, read block by block through a window of
// fixed size, so memory stays the same however large the file or a text is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_file.h"

namespace quarnel {

enum class MemoLayout {
  Dbase3,  // .DBT of 512-byte blocks; a text runs from its block to the first 0x1A
  Dbase4,  // .DBT whose blocks start FF FF 08 00 and a length; block size in the header
  Fox,     // .FPT: block size in the header, each block a type and a length, big-endian
};

// The block number that a memo field stores: 10 digits (blanks for none), or 4 bytes
// little-endian in a field of length 4. None when the field holds anything else.
std::optional<std::uint32_t> memo_block(const char* field, std::size_t length);

// Receives a memo's text in pieces.
class MemoSink {
 public:
  virtual ~MemoSink() = default;
  // Returns false to stop the reading.
  virtual bool text(const char* p, std::size_t n) = 0;
};

// Reads by position, so that copies share the file: each copy, a reader with a window and
// a cache of its own, may read on a thread of its own. A memo's first bytes come from a
// small cache of the file's pages, since short texts are many and read over and over; the
// rest of a longer text through the window.
class MemoFile {
 public:
  static constexpr std::size_t kWindow = 64 * 1024;  // also the largest piece given to a sink

  MemoFile(DosFile file, MemoLayout layout);
  // Another reader of the same file, as it was when opened.
  MemoFile(const MemoFile& other);
  MemoFile& operator=(const MemoFile&) = delete;
  MemoFile(MemoFile&&) noexcept = default;

  enum class Outcome {
    Text,       // the text went to the sink (nothing for block 0, which means no memo)
    Binary,     // a block that holds no text (picture, object); nothing went to the sink
    Damaged,    // the block lies outside the file or its header makes no sense; nothing or
                // part of the text went to the sink
    ReadError,  // a read failed, or found the file shorter than when it was opened: the
                // file, not the memo, is at fault; nothing or part of the text went to
                // the sink, and the export is to fail
  };
  // Reads the memo that starts at `block`. Never reads outside the file as it was when
  // opened. With `any_block`, a block of bytes that are no text is read as one that is
  // (for the binary fields, whose bytes are wanted as stored).
  Outcome read(std::uint32_t block, MemoSink& sink, bool any_block = false);

  // The errno value of the read that made the last read() a ReadError; 0 when the file
  // was found cut short.
  int read_system_error() const { return system_error_; }

  MemoLayout layout() const { return layout_; }
  std::uint32_t block_size() const { return block_size_; }  // 0 when the header is unusable

 private:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kPages = 128;

  // The bytes of the view from `offset` on, at least `need` of them unless the file ends
  // first (the view is read anew at `offset` when it holds fewer); 0 past the end of the
  // file, and on a read that failed or came back short, which sets failed_.
  std::size_t view(std::uint64_t offset, std::size_t need, const char*& p);
  // The view made the cached page that holds `offset` and `need` bytes on; false when they
  // reach past it, or when its read failed (which sets `read_failed`).
  bool view_page(std::uint64_t offset, std::size_t need, bool& read_failed);
  bool read_into(char* into, std::uint64_t offset, std::size_t n);
  bool pass_on(std::uint64_t offset, std::uint64_t length, MemoSink& sink);
  Outcome read_memo(std::uint32_t block, MemoSink& sink, bool any_block);

  std::shared_ptr<const DosFile> file_;
  MemoLayout layout_;
  std::uint64_t size_ = 0;
  std::uint32_t block_size_ = 0;
  std::uint64_t first_block_offset_ = 0;  // blocks below this lie in the header
  std::vector<char> window_;
  std::vector<char> pages_;            // kPages of kPage bytes, page n in slot n % kPages
  std::vector<std::uint64_t> cached_;  // the page each slot holds; ~0 for none
  const char* view_ = nullptr;         // window_ or a page
  std::uint64_t view_start_ = 0;
  std::size_t view_length_ = 0;
  bool failed_ = false;         // a read of the current memo failed
  int system_error_ = 0;        // its errno value
  bool header_failed_ = false;  // the header could not be read: no memo can be
};

}  // namespace quarnel
