/*
 * Keeps a stack of running routines, the variables, routines and handlers found by upper-case
 * name, and the path by which errors and termination end the system. raise() turns an error code
 * into a handler name and calls that handler with the current routine and line; for most handlers
 * it then goes on to quit(). fatal(), and continue_prompt() when the answer is no, end in quit()
 * as well, which runs the hooks once and unwinds by throwing SystemExit. The requested status is
 * the one piece of state outside the Runtime object: a signal handler stores it, and
 * check_termination() acts on it later.
 */
#include "runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <utility>

#include "runtime/quoted_name.h"
#include "runtime/text.h"

namespace quarnel {

namespace {
// The exit status a termination request asks for; -1: none came. Lock-free, so a signal
// handler may set it.
std::atomic<int> g_requested_status{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Every signal but the crash signals, whose handlers must still run.
sigset_t all_but_crash_signals() {
  sigset_t set;
  sigfillset(&set);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&set, sig);
  return set;
}
}  // namespace

Runtime& runtime() {
  static Runtime rt;
  return rt;
}

Runtime::Runtime() { install_line_handlers(*this); }

void Runtime::enter(std::string name) { frames_.push_back(Frame{ascii_upper(std::move(name)), 0, {}}); }

void Runtime::leave() {
  if (!frames_.empty()) frames_.pop_back();
}

void Runtime::set_line(int line) {
  if (!frames_.empty()) frames_.back().line = line;
}

std::string Runtime::routine_name() const { return frames_.empty() ? "<startup>" : frames_.back().name; }

int Runtime::line() const { return frames_.empty() ? 0 : frames_.back().line; }

// Searches from the innermost routine outward and then the publics, so a routine sees the privates
// of its callers, and a private hides a public of the same name. The pointer leads into the map
// itself: it stays valid while other names are added, but not once its frame is left or the state
// is cleared.
Value* Runtime::find_variable(const std::string& name) {
  std::string key = ascii_upper(name);
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    auto found = it->privates.find(key);
    if (found != it->privates.end()) return &found->second;
  }
  auto found = publics_.find(key);
  return found == publics_.end() ? nullptr : &found->second;
}

void Runtime::assign_variable(const std::string& name, Value v) {
  if (Value* existing = find_variable(name)) {
    *existing = std::move(v);
    return;
  }
  if (frames_.empty()) publics_[ascii_upper(name)] = std::move(v);
  else frames_.back().privates[ascii_upper(name)] = std::move(v);
}

void Runtime::declare_public(const std::string& name, Value v) { publics_[ascii_upper(name)] = std::move(v); }

// Unlike assign_variable(), this does not look for a visible variable first, so a caller's
// variable of the same name is hidden and keeps its value.
void Runtime::declare_private(const std::string& name, Value v) {
  if (frames_.empty()) publics_[ascii_upper(name)] = std::move(v);
  else frames_.back().privates[ascii_upper(name)] = std::move(v);
}

void Runtime::define_routine(const std::string& name, RoutineFn fn) { routines_[ascii_upper(name)] = std::move(fn); }

const Runtime::RoutineFn* Runtime::find_routine(const std::string& name) const {
  auto it = routines_.find(ascii_upper(name));
  return it == routines_.end() ? nullptr : &it->second;
}

void Runtime::set_handler(const std::string& name, Handler h) { handlers_[ascii_upper(name)] = std::move(h); }

void Runtime::remove_handler(const std::string& name) { handlers_.erase(ascii_upper(name)); }

bool Runtime::raise(RuntimeError e) {
  // An error raised from inside a handler would enter the dispatch again, so it ends the system
  // instead.
  if (handling_) fatal("multiple errors");
  std::string handler = error_handler_name(e);
  if (handler.empty()) fatal(e.code == kOutOfMemory ? error_message(e.code) : internal_error_text(0));
  auto it = handlers_.find(handler);
  if (it == handlers_.end()) fatal(error_message(e.code));

  HandlerCall call{routine_name(), line(), error_message(e.code), e.model, std::move(e.operands)};
  // An open error raised without operands still needs a path to show, and the last resolved one
  // stands in.
  if (handler == "OPEN_ERROR" && call.operands.empty()) call.operands.push_back(Value(last_file_name));

  struct Guard {
    Runtime& rt;
    std::size_t depth;
    int line;
    ~Guard() {
      rt.handling_ = false;
      while (rt.frames_.size() > depth) rt.frames_.pop_back();
      rt.set_line(line);
    }
  } guard{*this, frames_.size(), line()};
  handling_ = true;
  bool result = it->second(call);
  if (handler == "OPEN_ERROR" || handler == "PRINT_ERROR") return result;
  quit(kExitError);  // every other handler ends the system, whatever it returned
}

void Runtime::set_reports(Reports r) { reports_ = std::move(r); }

std::string Runtime::report_line(const std::string& message) const {
  std::string text = "proc " + routine_name();
  if (line() != 0) text += " line " + std::to_string(line());
  return text + ", " + message;
}

void Runtime::fatal(const std::string& message) {
  // A failure inside a quit hook lands here with ending_ set: it shows nothing, and the SystemExit
  // thrown below is caught by the hook loop in quit().
  if (!ending_) {
    if (reports_.fatal) reports_.fatal(report_line(message));
    else std::cerr << report_line(message) << std::endl;
  }
  quit(kExitError);
}

void Runtime::continue_prompt(const std::string& message) {
  if (ending_) return;
  bool yes = false;
  if (reports_.prompt) yes = reports_.prompt(report_line(message));
  else std::cerr << report_line(message) << std::endl;  // nobody can answer: no
  if (!yes) {
    // The answer ended the system: its report stays readable once the screen is gone.
    if (reports_.prompt) set_farewell(report_line(message));
    quit(kExitError);
  }
}

void Runtime::on_quit(const std::string& key, std::function<void()> hook) {
  // A key registered again gets the new hook in its old place, so the order of the hooks at the
  // end does not change.
  for (auto& [k, h] : quit_hooks_)
    if (k == key) {
      h = std::move(hook);
      return;
    }
  quit_hooks_.emplace_back(key, std::move(hook));
}

void Runtime::quit(int status) {
  if (!ending_) {
    // Set before the hooks run, so a hook that calls quit() itself skips this block and just
    // throws. After quit(1), a hook's quit(0) is swallowed by the loop and the status stays 1.
    ending_ = true;
    // A further signal must not cut the ending short: the hooks still remove what an
    // unfinished export wrote, after the terminal has given back its handlers.
    const sigset_t blocked = all_but_crash_signals();
    // masked_ records that the saved mask is valid; fresh_state() restores it only then.
    masked_ = ::sigprocmask(SIG_BLOCK, &blocked, &mask_before_quit_) == 0;
    for (auto it = quit_hooks_.rbegin(); it != quit_hooks_.rend(); ++it) {
      try {
        if (it->second) it->second();
      } catch (const SystemExit&) {
        // a failure while ending shows nothing; the closing goes on
      }
    }
    if (!farewell_.empty()) std::cerr << farewell_ << std::endl;
  }
  throw SystemExit{status};
}

// Only stores the status, since a signal handler may not throw; SIGTERM, number 15, gives 143.
void Runtime::request_termination(int signal) noexcept { g_requested_status = 128 + signal; }

// Status 0 is a real request too, because "none" is -1.
void Runtime::request_end(int status) noexcept { g_requested_status = status; }

bool Runtime::termination_requested() noexcept { return g_requested_status >= 0; }

void Runtime::check_termination() {
  // The status is read once, so the value tested is the value passed on even if a signal changes
  // it in between. During the ending nothing is thrown.
  if (int status = g_requested_status; status >= 0 && !ending_) quit(status);
}

void Runtime::set_loop_edge_hook(std::function<void()> hook) { loop_edge_hook_ = std::move(hook); }

void Runtime::loop_edge() {
  // Comes first, so a pending request ends the system before the hook is called.
  check_termination();
  if (loop_edge_hook_) loop_edge_hook_();
}

void Runtime::reset() {
  // Must come before fresh_state(), which lets held-back signals in: a request that arrives there
  // would otherwise be wiped.
  g_requested_status = -1;
  fresh_state();
}

void Runtime::start_afresh() { fresh_state(); }

// The loop-edge hook stays in place, as the quit hooks do.
void Runtime::fresh_state() {
  frames_.clear();
  publics_.clear();
  routines_.clear();
  handlers_.clear();
  reports_ = {};
  last_file_name.clear();
  dos_error = 0;
  system_error = 0;
  net_error = false;
  handling_ = false;
  ending_ = false;
  farewell_.clear();
  // A signal that came while the ending held it back arrives now, and is kept.
  if (std::exchange(masked_, false)) ::sigprocmask(SIG_SETMASK, &mask_before_quit_, nullptr);
  // The handlers were cleared above; without these, every error would go to fatal().
  install_line_handlers(*this);
}

void install_line_handlers(Runtime& rt) {
  auto common = [](const HandlerCall& c) {
    return "Proc " + c.name + " line " + std::to_string(c.line) + ", " + c.info;
  };
  // A failure while the system is ending shows no report.
  auto say = [&rt](const std::string& line) {
    if (!rt.ending()) std::cerr << line << std::endl;
  };
  auto report_and_end = [&rt, common, say](const HandlerCall& c) -> bool {
    say(common(c));
    rt.quit(kExitError);
  };
  rt.set_handler("EXPR_ERROR", report_and_end);
  rt.set_handler("MISC_ERROR", report_and_end);
  rt.set_handler("DB_ERROR", report_and_end);
  rt.set_handler("UNDEF_ERROR", [&rt, common, say](const HandlerCall& c) -> bool {
    std::string name = c.operands.empty() ? "" : c.operands[0].text_or();
    say(common(c) + " " + quoted_name(name));
    rt.quit(kExitError);
  });
  rt.set_handler("OPEN_ERROR", [&rt, common, say](const HandlerCall& c) -> bool {
    // Skips the failed step without a report: raise() hands this false back to its caller, as
    // OPEN_ERROR is one of the two handlers whose result counts.
    if (rt.net_error && c.model == "USE") return false;
    std::string path = c.operands.empty() ? "" : c.operands[0].text_or();
    say(common(c) + " " + quoted_name(path) + " (" + std::to_string(rt.dos_error) + ")");
    rt.quit(kExitError);  // nobody can answer a retry prompt here
  });
  rt.set_handler("PRINT_ERROR", [&rt, say](const HandlerCall& c) -> bool {
    say("Proc " + c.name + " line " + std::to_string(c.line) + ", printer not ready");
    rt.quit(kExitError);
  });
}

}  // namespace quarnel
