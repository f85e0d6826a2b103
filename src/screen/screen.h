// The emulated PC text screen: video memory, cursor, colour slots, and the output,
// box, scroll and save/restore operations that every other screen routine stands on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/display.h"
#include "runtime/value.h"
#include "screen/colour.h"

namespace quarnel {

inline constexpr int kMaxRow = 24;
inline constexpr int kMaxCol = 79;

// A rectangle of the screen, its edges included.
struct Region {
  int top, left, bottom, right;
};

class Screen {
 public:
  Screen();

  // Video memory: 4000 bytes, cell (r, c) at cell_offset(r, c) (character, attribute).
  std::array<std::uint8_t, kVideoBytes>& video() { return video_; }
  const std::array<std::uint8_t, kVideoBytes>& video() const { return video_; }
  std::uint8_t chr(int row, int col) const { return video_[cell_offset(row, col)]; }
  std::uint8_t attr(int row, int col) const { return video_[cell_offset(row, col) + 1]; }
  void put(int row, int col, std::uint8_t ch, std::uint8_t attribute);  // no cursor move

  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool is_colour() const { return is_colour_; }
  std::uint8_t attribute() const { return attribute_; }  // the current attribute
  void set_attribute(std::uint8_t a) { attribute_ = a; }

  // The display that shows this screen (not owned; a do-nothing one by default).
  void set_display(Display* d);
  Display& display();
  // Bring the display up to date (at waits, before long work, at the end).
  void refresh();
  // Like refresh, but only when some 20 ms have passed since the last one (loop edges).
  void refresh_if_due();

  // Start-up: adapter detection from the display, cursor at 0,0, initial colours.
  // Everything (video memory, cursor, colours, switches) returns to its start-up state.
  void start(bool colour);
  // The adapter a display stands for: colour unless it shows no colours or NO_COLOR is
  // set and not empty.
  static bool detect_colour(const Display& d);

  // For tests: the 25 rows as text (CP437 bytes), and one row.
  std::string dump() const;
  std::string row_text(int row) const;
  std::string text_at(int row, int col, int len) const;

  // --- internal state of the colour model and cursor, used by the operations below.
  using ColourSlots = ColourWords;
  ColourSlots& colours() { return colours_; }
  void move_cursor(int row, int col) {
    row_ = row;
    col_ = col;
  }
  void show_cursor(bool on) { cursor_visible_ = on; }
  bool console_on() const { return console_on_; }
  void set_console(bool on) { console_on_ = on; }

  // Block helpers in the current attribute (no cursor move).
  void fill(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attribute);
  // Moves rows top+1..bottom of the columns left..right one row up (down when `up` is
  // false) and blanks the row left free.
  void scroll_one(int top, int left, int bottom, int right, bool up);

 private:
  std::array<std::uint8_t, kVideoBytes> video_{};
  int row_ = 0, col_ = 0;
  bool cursor_visible_ = true;
  bool is_colour_ = true;
  bool console_on_ = true;
  std::uint8_t attribute_ = 0x07;
  ColourSlots colours_{};
  Display* display_ = nullptr;
  std::int64_t last_refresh_ms_ = 0;
};

// The one screen of the system.
Screen& screen();

// --- Colours. A missing argument is the undefined Value.
// SETCOLOR is the function: it returns the colour string in force before the call and
// sets a new one only when given a text. SET_COLOR is the statement: it always sets.
std::string SETCOLOR(const Value& colour = Value());
void SET_COLOR(const std::string& colour);
bool ISCOLOR();
// Make the enhanced / unselected / standard pair current (pick list, input fields).
void use_enhanced_colour();
void use_unselected_colour();
void use_standard_colour();

// --- Cursor and output.
void SET_POS(const Value& row, const Value& col);
void SAY(const Value& v);
void CLEAR_EOL();
void CONSOLE_OUT(const Value& v);
void CONSOLE_NEWLINE();
void SET_CONSOLE(bool on);
void SET_CURSOR(bool on);
bool cursor_shown();  // the cursor switch's current state
int ROW();
int COL();

// --- Clearing, boxes, scrolling. Wrong argument kinds raise the runtime error.
void CLEAR_SCREEN();
void CLEAR_REGION(const Value& top, const Value& left, const Value& bottom, const Value& right);
void DRAW_BOX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& frame);
void DRAW_FRAME(const Value& top, const Value& left, const Value& bottom, const Value& right);
void DRAW_FRAME_DOUBLE(const Value& top, const Value& left, const Value& bottom, const Value& right);
void SCROLL(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& lines);

// --- Saving and restoring regions.
std::string SAVESCREEN(const Value& top = Value(), const Value& left = Value(), const Value& bottom = Value(),
                       const Value& right = Value());
bool RESTSCREEN(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& image);

// The predefined frames.
inline const std::string kSingleFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline const std::string kDoubleFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

}  // namespace quarnel
