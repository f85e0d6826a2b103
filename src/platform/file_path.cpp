#include "platform/file_path.h"

namespace quarnel {

PathParts split_path(std::string_view path) {
  auto slash = path.rfind('/');
  std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  return {std::string(path.substr(0, start)), std::string(path.substr(start))};
}

}  // namespace quarnel
