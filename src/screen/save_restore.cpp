// Saved screen images of rectangular regions.
#include <algorithm>

#include "screen/screen.h"

namespace quarnel {
namespace {

// Missing or non-number arguments take the defaults; the rest are clamped to the screen.
Region clamped(const Value& top, const Value& left, const Value& bottom, const Value& right) {
  auto read = [](const Value& v, long long fallback) { return v.is_number() ? v.as_int() : fallback; };
  Region g;
  g.top = static_cast<int>(std::clamp<long long>(read(top, 0), 0, kMaxRow));
  g.left = static_cast<int>(std::clamp<long long>(read(left, 0), 0, kMaxCol));
  g.bottom = static_cast<int>(std::clamp<long long>(read(bottom, kMaxRow), g.top, kMaxRow));
  g.right = static_cast<int>(std::clamp<long long>(read(right, kMaxCol), g.left, kMaxCol));
  return g;
}

}  // namespace

std::string SAVESCREEN(const Value& top, const Value& left, const Value& bottom, const Value& right) {
  const Region g = clamped(top, left, bottom, right);
  const Screen& s = screen();
  const std::size_t row_bytes = static_cast<std::size_t>(g.right - g.left + 1) * 2;
  std::string image;
  image.reserve(row_bytes * static_cast<std::size_t>(g.bottom - g.top + 1));
  for (int r = g.top; r <= g.bottom; ++r) {
    const auto* from = &s.video()[cell_offset(r, g.left)];
    image.append(reinterpret_cast<const char*>(from), row_bytes);
  }
  return image;
}

bool RESTSCREEN(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& image) {
  if (!image.is_text()) return false;
  const Region g = clamped(top, left, bottom, right);
  const std::string& bytes = image.text();
  auto& video = screen().video();
  const std::size_t row_bytes = static_cast<std::size_t>(g.right - g.left + 1) * 2;
  // A short image restores as far as it reaches; a long one stops at the region's end.
  std::size_t at = 0;
  for (int r = g.top; r <= g.bottom && at < bytes.size(); ++r) {
    const std::size_t n = std::min(row_bytes, bytes.size() - at);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, video.begin() + cell_offset(r, g.left));
    at += n;
  }
  return true;
}

}  // namespace quarnel
