// Numbers stored in table and memo files: little-endian or big-endian, whatever the
// machine's own order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quarnel {

// The bytes are copied, so p needs no alignment, but two must be readable there. Bytes 34 12 give
// 0x1234 on either kind of machine.
inline std::uint16_t le16(const void* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
  return v;
}

inline std::uint32_t le32(const void* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline std::uint64_t le64(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The little-endian reading is the same on every machine, so one swap always gives the big-endian
// value: bytes 12 34 read as 0x3412, then become 0x1234.
inline std::uint16_t be16(const void* p) { return __builtin_bswap16(le16(p)); }
inline std::uint32_t be32(const void* p) { return __builtin_bswap32(le32(p)); }
inline std::uint64_t be64(const void* p) { return __builtin_bswap64(le64(p)); }

}  // namespace quarnel
