#include "kit/text_viewer.h"

#include <algorithm>

#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "kit/line_reader.h"
#include "kit/message_box.h"
#include "kit/input_dialog.h"
#include "kit/file_picker.h"
#include "platform/dos_file.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

const std::string kNamePrompt = "File to list (ENTER or *Wildcards for picklist - ESC to exit)";
const std::string kLegend = "[\x18\x19\x1A\x1B PGUP PGDN HOME END] [ESC to quit]";
const std::string kPadding(10, ' ');  // after every held line, so Right can go past its end

// The window's rows and columns, derived from its outer frame.
struct Geometry {
  int boxtop, boxleft, boxbot, boxright;
  int topline() const { return boxtop + 1; }
  int botline() const { return boxbot - 3; }
  int leftedge() const { return boxleft + 1; }
  int rightedge() const { return boxright - 1; }
  int nbrlines() const { return boxbot - boxtop - 3; }
  int linelength() const { return boxright - boxleft - 1; }
  bool usable() const {
    return boxtop >= 0 && boxleft >= 0 && boxbot <= kMaxRow && boxright <= kMaxCol && nbrlines() >= 1 &&
           linelength() >= 1;
  }
};

// The open file on screen: the lines in view, their file positions and the key loop.
class Viewer {
 public:
  Viewer(const Geometry& g, int handle, int attribute)
      : g_(g), handle_(handle), attribute_(attribute), lines_(Value::array(g.nbrlines())),
        offset_(g.nbrlines(), 0) {}

  // The key loop, until Esc has closed the file.
  void run() {
    RF_SAYALL();
    const int n = g_.nbrlines();
    bool& endof_file = line_reader().endof_file;
    for (;;) {
      INKEY(Value(0));
      int last_key = LASTKEY();
      switch (last_key) {
        case K_UP:
          if (offset_[0] > 0) {
            FSEEK(handle_, offset_[0]);
            RF_SCRLUP();
            endof_file = false;
          }
          break;
        case K_DOWN:
          if (!endof_file) RF_SCRLDN(1);
          break;
        case K_PGUP:
          FSEEK(handle_, offset_[0]);
          for (int i = 0; i < n; ++i) FGOBAK();
          RF_SAYALL();
          endof_file = false;
          break;
        case K_PGDN:
          if (!endof_file) RF_SCRLDN(n);
          break;
        case K_HOME:
          endof_file = false;
          FTOP();
          RF_SAYALL();
          break;
        case K_END:
          if (!endof_file) {
            FBOT();
            for (int i = 0; i < n; ++i) FGOBAK();
            RF_SAYALL();
            endof_file = true;
          }
          break;
        case K_ESC:
          FCLOSE(handle_);
          return;
        case K_RIGHT:
          if (BIGELEM(lines_) >= lineoffset_ + g_.linelength()) {
            lineoffset_ += 5;
            RF_RESAY();
          }
          break;
        case K_LEFT:
          if (lineoffset_ > 1) {
            lineoffset_ = std::max(lineoffset_ - 5, 1LL);
            RF_RESAY();
          }
          break;
        default:
          break;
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

  // The part of line k (from 0) that the window shows at the current LINEOFFSET.
  std::string shown(int k) {
    const Value& line = lines()[k];
    if (!line.is_text()) return "";
    const std::string& t = line.text();
    auto start = static_cast<std::size_t>(lineoffset_ - 1);
    return start >= t.size() ? "" : t.substr(start, static_cast<std::size_t>(g_.linelength()));
  }
  void write_row(int k) { PRNT(g_.boxtop + 1 + k, g_.leftedge(), shown(k), attribute_); }
  void scroll(int lines) { SCROLL(g_.topline(), g_.leftedge(), g_.botline(), g_.rightedge(), lines); }

  // The page from the current file position.
  void RF_SAYALL() {
    std::fill(lines().begin(), lines().end(), Value(false));
    std::fill(offset_.begin(), offset_.end(), 0);
    scroll(0);
    for (int k = 0; k < g_.nbrlines(); ++k) {
      offset_[k] = position();
      lines()[k] = next_line();
      write_row(k);
    }
  }

  // The same lines again at the current LINEOFFSET; the file is not read.
  void RF_RESAY() {
    scroll(0);
    for (int k = 0; k < g_.nbrlines(); ++k) write_row(k);
  }

  // One line back, from the start of the first line in view.
  void RF_SCRLUP() {
    line_reader().endof_file = false;
    if (offset_[0] == 0) return;
    FGOBAK();
    long long p = position();
    if (p == offset_[0]) return;
    std::rotate(lines().begin(), lines().end() - 1, lines().end());  // the last falls off
    std::rotate(offset_.begin(), offset_.end() - 1, offset_.end());
    offset_[0] = p;
    lines()[0] = next_line();
    FSEEK(handle_, offset_[0]);
    scroll(-1);
    write_row(0);
  }

  // how_many lines on (1 for Down, a page for PgDn), one scroll and one row per line.
  void RF_SCRLDN(int how_many) {
    const int last = g_.nbrlines() - 1;
    FSEEK(handle_, offset_[last]);
    FGETLINE();  // past the last line in view
    for (int i = 0; i < how_many && !line_reader().endof_file; ++i) {
      std::rotate(lines().begin(), lines().begin() + 1, lines().end());  // the first falls off
      std::rotate(offset_.begin(), offset_.begin() + 1, offset_.end());
      offset_[last] = position();
      lines()[last] = next_line();
      scroll(1);
      write_row(last);
    }
  }

  Geometry g_;
  int handle_;
  int attribute_;
  Value lines_;                    // LINES: each line in view followed by 10 blanks
  std::vector<long long> offset_;  // OFFSET: the file position of each line in view
  long long lineoffset_ = 1;       // LINEOFFSET: first character shown, from 1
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
  long long at = 160LL * row + 2LL * col;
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
    MSG({Value("Error opening file : " + filename)});
    return Value("");
  }
  CloseOnUnwind guard{handle};
  line_reader().handle = handle;
  line_reader().endof_file = false;

  std::string r_file = MAKEBOX(g.boxtop, g.boxleft, g.boxbot, g.boxright, scheme_colour("C_POPCOL"));
  const int separator = g.boxbot - 2;
  SET_POS(separator, g.boxleft);
  SAY(Value(std::string(static_cast<std::size_t>(g.boxright - g.boxleft + 1), '\xC4')));
  SET_POS(separator, g.boxleft);
  SAY(Value("\xC3"));
  SET_POS(separator, g.boxright);
  SAY(Value("\xB4"));
  // The title stays on the top frame line: a long name keeps its end.
  std::string title = ascii_upper(filename);
  auto room = static_cast<std::size_t>(std::max(0, g.boxright - g.boxleft - 4));
  if (title.size() > room) title = title.substr(title.size() - room);
  SET_POS(g.boxtop, g.boxleft + 2);
  SAY(Value("[" + title + "]"));
  SET_POS(g.boxbot - 1, g.boxleft + 2);
  SAY(Value(kLegend));

  Viewer viewer(g, handle, STANDARD());
  viewer.run();
  guard.armed = false;

  SET_CURSOR(true);
  UNBOX(r_file);
  return Value("");
}

}  // namespace quarnel
