#include "data/file_name.h"

#include "platform/file_path.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

bool starts_with_drive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Where the final name begins: after a drive and the last directory separator.
std::size_t name_start(const std::string& path) {
  std::size_t directory = split_path(path).directory.size();
  return directory == 0 && starts_with_drive(path) ? 2 : directory;
}

}  // namespace

// A valid 8.3 name is unchanged by the cutting steps of the rule, and a longer one is kept
// whole, so what remains is the skipping of leading white space and the default extension.
std::string resolve_file_name(const std::string& name, const std::string& default_ext, NameSource source) {
  std::string path = name;
  if (source == NameSource::Typed) {
    std::size_t skip = name.find_first_not_of(" \t\r\n");
    path = skip == std::string::npos ? std::string() : name.substr(skip);
    if (path.find('.', name_start(path)) == std::string::npos) path += default_ext;
  }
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

std::string final_name(const std::string& path) { return path.substr(name_start(path)); }

}  // namespace quarnel
