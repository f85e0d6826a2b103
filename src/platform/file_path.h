// Paths as the program sees them on Linux: "/" is the only directory separator, and "\"
// is an ordinary character of a file name.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

struct PathParts {
  std::string directory;  // up to and including the last "/"; empty for none
  std::string name;       // what follows it
};

// directory + name gives the path back.
PathParts split_path(std::string_view path);

}  // namespace quarnel
