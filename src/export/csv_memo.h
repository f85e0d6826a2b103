// Memo texts as CSV values: the sinks that the CSV writer reads a memo's text into. A short
// text is collected and written in one go; a longer one is read twice, first to learn
// whether it needs quotes, then to write it piece by piece.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/memo_file.h"

namespace quarnel {

// Classes of the bytes of a table's text, as the CSV writer tells them apart.
inline constexpr std::uint8_t kNeedsQuotes = 1;  // its UTF-8 holds a comma, a double quote, CR or LF
inline constexpr std::uint8_t kBlank = 2;        // it is the blank
inline constexpr std::uint8_t kInvalid = 4;      // not valid in the code page
inline constexpr std::uint8_t kNul = 8;          // the NUL byte, which text leaves out
inline constexpr std::uint8_t kHigh = 16;        // a byte of 0x80 or above
using ByteClasses = std::array<std::uint8_t, 256>;

// Collects a text while it stays within `limit` bytes; stops the reading beyond.
class CollectedMemo : public MemoSink {
 public:
  CollectedMemo(std::vector<char>& text, std::size_t limit) : text_(text), limit_(limit) {}
  bool text(const char* p, std::size_t n) override;
  bool too_long() const { return too_long_; }

 private:
  std::vector<char>& text_;
  std::size_t limit_;
  bool too_long_ = false;
};

// Learns from the classes of a text's bytes whether it must be written in quotes, as the
// text is written: without its NUL bytes.
// Multi-byte pages are judged on their bytes too: in the pages that tables use, the bytes
// of commas, quotes, CR, LF and blanks never occur inside a character.
class QuotingScan : public MemoSink {
 public:
  explicit QuotingScan(const ByteClasses& classes) : classes_(classes) {}
  bool text(const char* p, std::size_t n) override;
  // A comma, quote, CR or LF inside, or a blank at either end.
  bool needs_quotes() const { return special_ || first_blank_ || last_blank_; }
  bool empty() const { return !seen_; }  // nothing but NUL bytes
  bool high() const { return high_; }

 private:
  const ByteClasses& classes_;
  bool seen_ = false, first_blank_ = false, last_blank_ = false, special_ = false, high_ = false;
};

// Hands each piece of a text on.
class MemoPieces : public MemoSink {
 public:
  explicit MemoPieces(std::function<void(const char* p, std::size_t n)> write) : write_(std::move(write)) {}
  bool text(const char* p, std::size_t n) override {
    write_(p, n);
    return true;
  }

 private:
  std::function<void(const char* p, std::size_t n)> write_;
};

}  // namespace quarnel
