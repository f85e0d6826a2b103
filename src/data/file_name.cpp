#include "data/file_name.h"

#include "runtime/runtime.h"

namespace quarnel {

namespace {

// Where the final name begins: after a drive and the last directory separator.
std::size_t name_start(const std::string& path) {
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    start = 2;
  auto sep = path.find_last_of("\\/");
  if (sep != std::string::npos && sep + 1 > start) start = sep + 1;
  return start;
}

}  // namespace

// A valid 8.3 name is unchanged by the cutting steps of the rule, and a longer one is kept
// whole, so what remains is the skipping of leading white space and the default extension.
std::string resolve_file_name(const std::string& name, const std::string& default_ext) {
  std::size_t skip = name.find_first_not_of(" \t\r\n");
  std::string path = skip == std::string::npos ? std::string() : name.substr(skip);
  if (path.find('.', name_start(path)) == std::string::npos) path += default_ext;
  runtime().last_file_name = path;
  return path;
}

std::string with_extension(const std::string& path, const std::string& ext) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start(path)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string memo_file_name(const std::string& table_path, const std::string& memo_ext) {
  return with_extension(table_path, memo_ext);
}

}  // namespace quarnel
