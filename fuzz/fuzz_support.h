// What the fuzz targets share: a private working directory for the files they write, and
// a runtime that is fresh for each input and quiet on standard error.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "runtime/runtime.h"

namespace quarnel::fuzz {

// A fresh directory of the program's own, removed when it ends; the path of `name` in it.
// The working directory stays: libFuzzer reads its corpus and writes its findings there.
inline std::string private_file(const char* name) {
  // Never destroyed, so that the exit handler below still finds it.
  static const std::string* dir = [] {
    auto* path = new std::string((std::filesystem::temp_directory_path() / "quarnel-fuzz-XXXXXX").string());
    if (!::mkdtemp(path->data())) {
      std::perror("fuzz directory");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    });
    return path;
  }();
  return *dir + "/" + name;
}

inline void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// A fresh runtime with the line handlers; their reports go nowhere.
inline void fresh_runtime() {
  static bool quiet = [] {
    std::cerr.rdbuf(nullptr);
    return true;
  }();
  (void)quiet;
  runtime().reset();
  runtime().set_reports({[](const std::string&) {}, [](const std::string&) { return false; }});
}

}  // namespace quarnel::fuzz
