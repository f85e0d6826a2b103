#include "kit/text_viewer.h"

#include <algorithm>

#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "kit/file_picker.h"
#include "kit/input_dialog.h"
#include "kit/line_reader.h"
#include "kit/message_box.h"
#include "platform/dos_file.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/shown_name.h"

namespace quarnel {

namespace {

const std::string kNamePrompt = "File to list (ENTER or *Wildcards for picklist - ESC to exit)";
const std::string kLegend = "[\x18\x19\x1A\x1B PGUP PGDN HOME END] [ESC to quit]";
const std::string kPadding(10, ' ');  // after every held line, so Right can go past its end

// The window's rows and columns, derived from its outer frame.
struct Geometry {
  int top, left, bottom, right;  // the outer frame
  int first_text_row() const { return top + 1; }
  int last_text_row() const { return bottom - 3; }
  int first_text_col() const { return left + 1; }
  int last_text_col() const { return right - 1; }
  int rows_in_view() const { return bottom - top - 3; }
  int line_length() const { return right - left - 1; }
  bool usable() const {
    return top >= 0 && left >= 0 && bottom <= kMaxRow && right <= kMaxCol && rows_in_view() >= 1 && line_length() >= 1;
  }
};

// The open file on screen: the lines in view, their file positions and the key loop.
class Viewer {
 public:
  Viewer(const Geometry& g, int handle, int attribute)
      : g_(g),
        handle_(handle),
        attribute_(attribute),
        lines_(Value::array(g.rows_in_view())),
        positions_(g.rows_in_view(), 0) {}

  // The key loop, until Esc has closed the file.
  void run() {
    RF_SAYALL();
    const int page = g_.rows_in_view();
    bool& at_end = line_reader().endof_file;
    for (;;) {
      INKEY(Value(0));
      switch (LASTKEY()) {
        case K_UP:
          if (positions_[0] > 0) {
            FSEEK(handle_, positions_[0]);
            RF_SCRLUP();
            at_end = false;
          }
          break;
        case K_DOWN:
          if (!at_end) RF_SCRLDN(1);
          break;
        case K_PGUP:
          FSEEK(handle_, positions_[0]);
          for (int i = 0; i < page; ++i) FGOBAK();
          RF_SAYALL();
          at_end = false;
          break;
        case K_PGDN:
          if (!at_end) RF_SCRLDN(page);
          break;
        case K_HOME:
          at_end = false;
          FTOP();
          RF_SAYALL();
          break;
        case K_END:
          if (!at_end) {
            FBOT();
            for (int i = 0; i < page; ++i) FGOBAK();
            RF_SAYALL();
            at_end = true;
          }
          break;
        case K_ESC: FCLOSE(handle_); return;
        case K_RIGHT:
          if (BIGELEM(lines_) >= first_shown_ + g_.line_length()) {
            first_shown_ += 5;
            RF_RESAY();
          }
          break;
        case K_LEFT:
          if (first_shown_ > 1) {
            first_shown_ = std::max(first_shown_ - 5, 1LL);
            RF_RESAY();
          }
          break;
        default: break;
      }
      runtime().loop_edge();
    }
  }

 private:
  Array& lines() { return lines_.items(); }
  long long position() { return FSEEK(handle_, 0, 1); }
  Value next_line() {
    std::string line = FGETLINE();
    line += kPadding;
    return Value(std::move(line));
  }

  // The part of line k (from 0) that the window shows from the first character shown.
  std::string shown(int k) {
    const Value& line = lines()[k];
    if (!line.is_text()) return "";
    const std::string& t = line.text();
    auto start = static_cast<std::size_t>(first_shown_ - 1);
    return start >= t.size() ? "" : t.substr(start, static_cast<std::size_t>(g_.line_length()));
  }
  void write_row(int k) { PRNT(g_.first_text_row() + k, g_.first_text_col(), shown(k), attribute_); }
  void scroll(int lines) {
    SCROLL(g_.first_text_row(), g_.first_text_col(), g_.last_text_row(), g_.last_text_col(), lines);
  }

  // The page from the current file position.
  void RF_SAYALL() {
    std::fill(lines().begin(), lines().end(), Value(false));
    std::fill(positions_.begin(), positions_.end(), 0);
    scroll(0);
    for (int k = 0; k < g_.rows_in_view(); ++k) {
      positions_[k] = position();
      lines()[k] = next_line();
      write_row(k);
    }
  }

  // The same lines again from the first character shown; the file is not read.
  void RF_RESAY() {
    scroll(0);
    for (int k = 0; k < g_.rows_in_view(); ++k) write_row(k);
  }

  // One line back, from the start of the first line in view.
  void RF_SCRLUP() {
    line_reader().endof_file = false;
    if (positions_[0] == 0) return;
    FGOBAK();
    long long p = position();
    if (p == positions_[0]) return;
    std::rotate(lines().begin(), lines().end() - 1, lines().end());  // the last falls off
    std::rotate(positions_.begin(), positions_.end() - 1, positions_.end());
    positions_[0] = p;
    lines()[0] = next_line();
    FSEEK(handle_, positions_[0]);
    scroll(-1);
    write_row(0);
  }

  // how_many lines on (1 for Down, a page for PgDn), one scroll and one row per line.
  void RF_SCRLDN(int how_many) {
    const int last = g_.rows_in_view() - 1;
    FSEEK(handle_, positions_[last]);
    FGETLINE();  // past the last line in view
    for (int i = 0; i < how_many && !line_reader().endof_file; ++i) {
      std::rotate(lines().begin(), lines().begin() + 1, lines().end());  // the first falls off
      std::rotate(positions_.begin(), positions_.begin() + 1, positions_.end());
      positions_[last] = position();
      lines()[last] = next_line();
      scroll(1);
      write_row(last);
    }
  }

  Geometry g_;
  int handle_;
  int attribute_;
  Value lines_;                       // each line in view followed by 10 blanks
  std::vector<long long> positions_;  // the file position of each line in view
  long long first_shown_ = 1;         // the first character shown, from 1
};

// Closes the viewer's file if the key loop is left by anything but Esc (the end of the
// system, a test's key script running out).
struct CloseOnUnwind {
  int handle;
  bool armed = true;
  ~CloseOnUnwind() {
    if (armed) FCLOSE(handle);
  }
};

}  // namespace

void PRNT(int row, int col, const std::string& text, int attribute) {
  auto& video = screen().video();
  const long long size = static_cast<long long>(video.size());
  long long at = static_cast<long long>(row) * kRowBytes + 2LL * col;
  for (unsigned char ch : text) {
    if (at >= size) break;
    if (at >= 0) {
      video[at] = ch;
      video[at + 1] = static_cast<std::uint8_t>(attribute);
    }
    at += 2;
  }
}

Value FILEREAD(const std::vector<Value>& args) {
  Routine routine("FILEREAD");
  INITSUP();

  std::string filename;
  if (args.size() < 5) {
    runtime().declare_private("FILENAME", Value(std::string(12, ' ')));
    ONE_READ({Value(kNamePrompt), Value("filename"), Value("")});
    if (LASTKEY() == K_ESC) return Value(false);
    Value* typed = runtime().find_variable("FILENAME");
    filename = typed ? typed->text_or() : "";
    filename = trim_right(filename);  // the field's trailing blanks
    if (is_blank(filename) || filename.find('*') != std::string::npos) {
      if (is_blank(filename)) filename = "*.*";
      filename = POPEX(Value(filename));
      if (LASTKEY() == K_ESC) return Value(false);
    }
  } else {
    filename = args[4].text_or();
  }

  Geometry g{2, 2, 22, 78};
  if (args.size() >= 4 && std::all_of(args.begin(), args.begin() + 4, [](const Value& v) { return v.is_number(); })) {
    Geometry given{static_cast<int>(args[0].as_int()), static_cast<int>(args[1].as_int()),
                   static_cast<int>(args[2].as_int()), static_cast<int>(args[3].as_int())};
    if (given.usable()) g = given;
  }

  SET_CURSOR(false);
  if (filename.empty() || !file_exists(filename)) {
    SET_CURSOR(true);
    return Value(false);
  }
  int handle = FOPEN(Value(filename), Value(0));
  if (FERROR() != 0) {
    const std::string opening = "Error opening file : ";
    MSG({Value(opening + shown_name(filename, msg_widest_line() - opening.size()))});
    return Value("");
  }
  CloseOnUnwind guard{handle};
  line_reader().handle = handle;
  line_reader().endof_file = false;

  std::string box = MAKEBOX(g.top, g.left, g.bottom, g.right, scheme_value("C_POPCOL"));
  const int separator = g.bottom - 2;
  SET_POS(separator, g.left);
  SAY(Value(std::string(static_cast<std::size_t>(g.right - g.left + 1), '\xC4')));
  SET_POS(separator, g.left);
  SAY(Value("\xC3"));
  SET_POS(separator, g.right);
  SAY(Value("\xB4"));
  // The title stays on the top frame line: a long name is shortened in the middle. Only
  // ASCII letters have an upper case here.
  const auto room = static_cast<std::size_t>(std::max(0, g.right - g.left - 4));
  const std::string title = shorten_in_middle(ascii_upper(name_on_screen(filename)), room);
  SET_POS(g.top, g.left + 2);
  SAY(Value("[" + title + "]"));
  SET_POS(g.bottom - 1, g.left + 2);
  SAY(Value(kLegend));

  Viewer viewer(g, handle, STANDARD());
  viewer.run();
  guard.armed = false;

  SET_CURSOR(true);
  UNBOX(box);
  return Value("");
}

}  // namespace quarnel
