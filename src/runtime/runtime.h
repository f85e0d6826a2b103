// The runtime: routine context, variables by name, routines by name, the error dispatch,
// the fatal report and continue prompt entry points, and the quit operation.
#pragma once

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/runtime_error.h"
#include "runtime/value.h"

namespace quarnel {

// Thrown by the quit operation once every quit hook has run; main() returns its status.
struct SystemExit {
  int status = 0;
};

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// Step numbers: each routine names its steps in one enum of its own, for example
//   enum class Quarnel1Step { FirstOpen = 35, ... };
// The numbers are the source lines that error reports ("proc QUARNEL1 line 35, ...") and
// the pause prompt show, so they never change; tests use the names.
template <class Step>
concept StepNumber = std::is_enum_v<Step>;

template <StepNumber Step>
constexpr int step_line(Step s) {
  return static_cast<int>(s);
}

class Runtime {
 public:
  // Routines called by name (hot keys, pick-list callbacks); hot keys ignore the result.
  using RoutineFn = std::function<Value(const std::vector<Value>&)>;
  using Handler = std::function<bool(const HandlerCall&)>;

  Runtime();

  // --- Routine context: the running routine and the source line of its current step.
  void enter(std::string name);
  void leave();
  void set_line(int line);  // no effect outside any routine
  template <StepNumber Step>
  void set_line(Step s) {
    set_line(step_line(s));
  }
  std::string routine_name() const;  // "<startup>" outside any routine
  int line() const;                  // 0 outside any routine
  std::size_t depth() const { return frames_.size(); }

  // --- Variables. Privates belong to a routine and vanish when it returns.
  Value* find_variable(const std::string& name);  // the visible one, or nullptr
  // The visible variable gets the value (keeping its scope); with none visible a new
  // private of the running routine is made (a public one outside any routine).
  void assign_variable(const std::string& name, Value v);
  void declare_public(const std::string& name, Value v);
  void declare_private(const std::string& name, Value v);

  // --- Routines by name (hot keys call routines by name).
  void define_routine(const std::string& name, RoutineFn fn);
  const RoutineFn* find_routine(const std::string& name) const;

  // --- File error state shared by the data layer and the open-error handler.
  std::string last_file_name;  // resolved path of the last open or create by name
  int dos_error = 0;           // DOS code of the last failed open or create, 0 after success
  int system_error = 0;        // its errno value, for messages in the system's words (0: none)
  bool net_error = false;      // the network-error flag

  // --- Error dispatch.
  void set_handler(const std::string& name, Handler h);
  void remove_handler(const std::string& name);
  // Raises the error for the current step. Returns true when the step is to be tried
  // again and false when it is to be skipped; handlers that end the system do not return.
  bool raise(RuntimeError e);
  bool handling_error() const { return handling_; }

  // Screen forms of the dispatch's own reports; until set, they write to standard error.
  struct Reports {
    std::function<void(const std::string& line)> fatal;   // shows the report, waits for the answer
    std::function<bool(const std::string& line)> prompt;  // the continue prompt: true for yes
  };
  void set_reports(Reports r);
  // The text of a report line: "proc NAME line N, MESSAGE" (no line part for line 0).
  std::string report_line(const std::string& message) const;
  [[noreturn]] void fatal(const std::string& message);
  // Returns when the user says yes; otherwise ends the system. Skipped while ending.
  void continue_prompt(const std::string& message);

  // --- Ending the system.
  // Hooks run by quit() in reverse order of registration; one hook per key.
  void on_quit(const std::string& key, std::function<void()> hook);
  [[noreturn]] void quit(int status);
  bool ending() const { return ending_; }
  // The report that ended the system, written to standard error once the quit hooks
  // have run (the full screen is gone by then).
  void set_farewell(std::string line) { farewell_ = std::move(line); }

  // --- Signals and loop edges.
  static void request_termination(int signal) noexcept;  // async-signal-safe; status 128 + signal
  // A request to end with `status` at the next safe point, as a termination signal does.
  static void request_end(int status) noexcept;
  static bool termination_requested() noexcept;
  void check_termination();  // at safe points: quit when a termination request came
  void set_loop_edge_hook(std::function<void()> hook);
  void loop_edge();  // back edge of the program's loops: signals, then the keyboard poll

  // Fresh state for tests: frames, variables, routines, handlers, reports, the ending flag,
  // the termination request. Quit hooks are kept (layers register them once).
  void reset();
  // The same fresh state after a failure ended one job of a run (the batch run's next
  // table), but a termination request that came meanwhile is kept: the run still ends.
  void start_afresh();

 private:
  struct Frame {
    std::string name;
    int line = 0;
    std::map<std::string, Value> privates;
  };
  std::vector<Frame> frames_;
  std::map<std::string, Value> publics_;
  std::map<std::string, RoutineFn> routines_;
  std::map<std::string, Handler> handlers_;
  Reports reports_;
  std::vector<std::pair<std::string, std::function<void()>>> quit_hooks_;
  std::function<void()> loop_edge_hook_;
  void fresh_state();

  bool handling_ = false;
  bool ending_ = false;
  std::string farewell_;
  // The signal mask before quit() blocked the signals that would cut the ending short.
  sigset_t mask_before_quit_{};
  bool masked_ = false;
};

Runtime& runtime();

// Enters a routine for the lifetime of the object:
//   Routine r("QUARNEL1"); r.line(Quarnel1Step::FirstOpen);
class Routine {
 public:
  explicit Routine(std::string name) { runtime().enter(std::move(name)); }
  ~Routine() { runtime().leave(); }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  template <StepNumber Step>
  void line(Step s) {
    runtime().set_line(step_line(s));
  }
  void line(int n) { runtime().set_line(n); }  // a computed step (a loop's own line)
};

// Handlers that write the one-line report to standard error and end the system; the
// runtime starts with these until the screen handlers replace them.
void install_line_handlers(Runtime& rt);

}  // namespace quarnel
