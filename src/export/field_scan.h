// Word-at-a-time scans of stored field bytes, shared by the exports. Each reads a little
// past the bytes it looks at, which the record slack of the table reader allows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/calendar.h"
#include "data/table.h"

namespace quarnel::field_scan {

inline constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;

inline std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The low n bytes of a word (n below 8).
inline std::uint64_t low_bytes(std::uint64_t w, std::size_t n) { return w & ((std::uint64_t{1} << (8 * n)) - 1); }

// Long fields, eight bytes at a time: a word xor blanks is zero where the bytes are blanks.
// Pre: 8 bytes may be read from p, and n + 8 for blank_prefix.
inline std::size_t trimmed_length(const char* p, std::size_t n) {
  for (; n >= 8; n -= 8)
    if (std::uint64_t w = load8(p + n - 8) ^ kEightBlanks) return n - static_cast<std::size_t>(__builtin_clzll(w) / 8);
  std::uint64_t w = low_bytes(load8(p) ^ kEightBlanks, n);
  return w ? static_cast<std::size_t>((63 - __builtin_clzll(w)) / 8 + 1) : 0;
}

inline std::size_t blank_prefix(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (std::uint64_t w = load8(p + i) ^ kEightBlanks) return i + static_cast<std::size_t>(__builtin_ctzll(w) / 8);
  std::uint64_t w = low_bytes(load8(p + i) ^ kEightBlanks, n - i);
  return w ? i + static_cast<std::size_t>(__builtin_ctzll(w) / 8) : n;
}

// The length of a text without its padding: the blanks and NUL bytes that writers put
// after the text. Pre: as trimmed_length.
inline std::size_t unpadded_length(const char* p, std::size_t n) {
  for (n = trimmed_length(p, n); n > 0 && p[n - 1] == '\0'; n = trimmed_length(p, n - 1)) {}
  return n;
}

// The length of a memo's text without the NUL bytes after it: its blanks are its own.
inline std::size_t nul_trimmed_length(const char* p, std::size_t n) {
  while (n > 0 && p[n - 1] == '\0') --n;
  return n;
}

// Copies n bytes to `out` without their NUL bytes, which no loader of a text takes; returns
// how many it wrote.
inline std::size_t copy_without_nul(const char* p, std::size_t n, char* out) {
  char* const start = out;
  while (n > 0) {
    const auto* nul = static_cast<const char*>(std::memchr(p, '\0', n));
    const std::size_t run = nul ? static_cast<std::size_t>(nul - p) : n;
    std::memcpy(out, p, run);
    out += run;
    if (!nul) break;
    p += run + 1;
    n -= run + 1;
  }
  return static_cast<std::size_t>(out - start);
}

// Fields of up to 64 bytes: bit i is set where byte i is not a blank, from `chunks`
// 16-byte loads. No branch depends on the bytes, so lines of any shape cost the same.
inline std::uint64_t nonblank_mask(const char* p, unsigned chunks) {
  std::uint64_t m = 0;
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(' ');
#pragma GCC unroll 4
  for (unsigned c = 0; c < chunks; ++c) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c));
    auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blanks)));
    m |= static_cast<std::uint64_t>(same ^ 0xFFFFu) << (16 * c);
  }
#else
  for (unsigned i = 0; i < 16 * chunks; ++i) m |= static_cast<std::uint64_t>(p[i] != ' ') << i;
#endif
  return m;
}

// Copies n bytes in 16-byte steps: reads and writes up to 15 bytes more.
inline char* copy_over(char* out, const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) std::memcpy(out + i, p + i, 16);
  return out + n;
}
static_assert(kRecordSlack >= 16);

// The bytes of a varchar value: all of the field, or when its short bit is set as many as
// the field's last byte says (at most all the others).
inline std::size_t varchar_length(const char* p, std::size_t length, bool short_value) {
  if (length == 0 || !short_value) return length;
  return std::min<std::size_t>(static_cast<unsigned char>(p[length - 1]), length - 1);
}

}  // namespace quarnel::field_scan
