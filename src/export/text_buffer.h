// The text of an export on its way to the output: collected in a large buffer and handed
// over in big pieces. After a hand-over fails nothing more is handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quarnel {

class TextBuffer {
 public:
  // Takes the bytes handed over; false when it could not keep them all.
  using Sink = std::function<bool(const char* p, std::size_t n)>;
  static constexpr std::size_t kBytes = 1 << 20;

  explicit TextBuffer(Sink sink, std::size_t bytes = kBytes);

  // Where the next text goes; at least `bytes` bytes of room there, after what is held is
  // handed over if need be (and the buffer grown when it is smaller).
  char* room(std::size_t bytes) {
    if (bytes_.size() - used_ < bytes) make_room(bytes);
    return bytes_.data() + used_;
  }
  // The text now ends at `end`, which lies within the room last asked for.
  void set_end(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
  void put(std::string_view text);
  // Hands over what is held; false when any hand-over failed.
  bool flush();
  bool failed() const { return failed_; }
  // Hand-overs so far, so that a writer can tell whether text it put is still held.
  std::uint64_t flushes() const { return flushes_; }

 private:
  void make_room(std::size_t bytes);

  Sink sink_;
  std::vector<char> bytes_;
  std::size_t used_ = 0;
  std::uint64_t flushes_ = 0;
  bool failed_ = false;
};

}  // namespace quarnel
