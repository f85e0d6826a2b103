/*
 * Hands collected text to the sink, growing the buffer for pieces larger than it.
 */
#include "export/text_buffer.h"

#include <cstring>
#include <utility>

namespace quarnel {

TextBuffer::TextBuffer(Sink sink, std::size_t bytes) : sink_(std::move(sink)), bytes_(bytes) {}

void TextBuffer::make_room(std::size_t bytes) {
  flush();
  if (bytes_.size() < bytes) bytes_.resize(bytes);
}

void TextBuffer::put(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(room(text.size()), text.data(), text.size());
  used_ += text.size();
}

bool TextBuffer::flush() {
  ++flushes_;
  // Emptied even when the sink fails, so writers can carry on while their later text is dropped.
  const std::size_t n = std::exchange(used_, 0);
  if (n > 0 && !failed_ && !sink_(bytes_.data(), n)) failed_ = true;
  return !failed_;
}

}  // namespace quarnel
