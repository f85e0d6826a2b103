// Common set-up of the data tests: a fresh runtime, every work area closed, a temporary
// working directory, and the reports of the error dispatch captured.
#pragma once

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/table.h"
#include "runtime/runtime.h"
#include "support/table_builder.h"

namespace quarnel::testing {

// The names in the working directory, so that a test sees any file left behind.
inline std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The test process on one processor while this lives, so that a copy runs on the calling
// thread alone.
class OneProcessor {
 public:
  OneProcessor() {
    if (::sched_getaffinity(0, sizeof all_, &all_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &one);
        break;
      }
    set_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() {
    if (set_) ::sched_setaffinity(0, sizeof all_, &all_);
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t all_{};
  bool set_ = false;
};

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<InDirectory>(dir_->path());
    restart();
  }

  // A fresh runtime, with the reports captured, in the same directory: for a test that
  // goes on after a step that ended the system.
  void restart() {
    runtime().reset();
    ends_with(CLOSE_TABLES);
    runtime().reset();
    reported.clear();
    handler_models.clear();
    Runtime::Reports reports;
    reports.fatal = [this](const std::string& line) { reported.push_back(line); };
    reports.prompt = [this](const std::string& line) {
      reported.push_back(line);
      return answer_yes;
    };
    runtime().set_reports(reports);
    for (const char* name : {"EXPR_ERROR", "MISC_ERROR", "DB_ERROR", "OPEN_ERROR"}) {
      runtime().set_handler(name, [this, name](const HandlerCall& c) {
        reported.push_back(std::string(name) + ": " + c.info);
        handler_models.push_back(c.model);
        return retry_open-- > 0;
      });
    }
  }
  void TearDown() override {
    ends_with(CLOSE_TABLES);
    runtime().reset();
    cwd_.reset();
    dir_.reset();
  }

  // Runs `step`; returns the exit status when it ended the system, -1 otherwise.
  template <class F>
  int ends_with(F step) {
    try {
      step();
    } catch (const SystemExit& e) {
      return e.status;
    }
    return -1;
  }

  std::vector<std::string> reported;
  std::vector<std::string> handler_models;
  bool answer_yes = false;
  int retry_open = 0;

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<InDirectory> cwd_;
};

}  // namespace quarnel::testing
