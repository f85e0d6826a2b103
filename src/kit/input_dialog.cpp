/*
 * Shows a box with up to four prompts, each with an edit field below it, and writes the edited
 * text back to the named variables. ONE_READ sizes the box, builds a Field for each variable it
 * can edit and hands them to Editor, whose key loop ends on Escape or on Enter in the last field.
 * Field holds the rules of each kind: accept filters typed characters and assign converts the
 * buffer back. A field is stored when the user leaves it with Enter, Down or Up, so Escape drops
 * only the active field's edits.
 */
#include "kit/input_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "runtime/number_text.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/arguments.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

constexpr int kClassData = 2;  // a printable key in the editing table

// MM/DD/YY back to a date, years 00-99 in the 1900s; blank is the empty date.
bool parse_date(const std::string& s, Date& out) {
  if (trim_blanks(s).find_first_not_of('/') == std::string::npos) {
    out = Date{};
    return true;
  }
  int m = 0, d = 0, y = 0;
  if (s.size() != 8 || std::sscanf(s.c_str(), "%2d/%2d/%2d", &m, &d, &y) != 3) return false;
  y += 1900;
  Date candidate{julian_day(y, m, d)};
  int cy, cm, cd;
  civil_from_julian(candidate.day, cy, cm, cd);
  // The round trip rejects days that do not exist: 02/30/95 cannot come back from
  // civil_from_julian as the same month and day. On failure the caller's date stays untouched.
  if (cy != y || cm != m || cd != d) return false;
  out = candidate;
  return true;
}

std::string text_of(const Value& v) {
  switch (v.kind()) {
    case Kind::Text: return v.text();
    case Kind::Date: return screen_text_of(v, false);
    case Kind::Number: {
      // The first formatting only measures: "12.50" has size 5 and two digits after the dot, so
      // the value is then formatted at width 5 with 2 decimals.
      std::string num = trim_blanks(number_text(v.num()));
      auto dot = num.find('.');
      int decimals = dot == std::string::npos ? 0 : static_cast<int>(num.size() - dot - 1);
      return number_text(v.number_value(), static_cast<int>(num.size()), decimals);
    }
    // ".F" has no closing dot, unlike ".T.": that is VAR2CHAR's own result for false, kept.
    case Kind::Logical: return v.logical() ? ".T." : ".F";
    default: return "";
  }
}

// One placed field and its edit buffer.
struct Field {
  std::string name;
  Kind kind = Kind::Text;
  std::string picture;
  int row = 0, col = 0;
  int visible = 0;  // columns on screen; the buffer scrolls within them
  std::string buf;
  int first = 0;  // first character shown

  // The buffer's size is the field's fixed width. Typing and erasing must both keep it, since the
  // cursor limits are taken from it.
  int width() const { return static_cast<int>(buf.size()); }

  std::string initial(const Value& v) const {
    // One letter rather than the ".T." of text_of, because accept yields T or F and assign
    // compares the buffer with "T".
    if (v.is_logical()) return v.logical() ? "T" : "F";
    return text_of(v);
  }

  // "@" and function letters up to a blank, then the template.
  bool upper_all() const {
    if (picture.empty() || picture[0] != '@') return false;
    return picture.substr(0, picture.find(' ')).find('!') != std::string::npos;
  }
  std::string tmpl() const {
    if (picture.empty() || picture[0] != '@') return picture;
    auto blank = picture.find(' ');
    return blank == std::string::npos ? "" : picture.substr(blank + 1);
  }

  // The character as it goes into position i, or 0 when it is not accepted there.
  unsigned char accept(unsigned char ch, int i) const {
    auto up = [](unsigned char c) { return static_cast<unsigned char>(ascii_upper(static_cast<char>(c))); };
    if (kind == Kind::Number && !(std::isdigit(ch) || ch == '-' || ch == '.' || ch == ' ')) return 0;
    if (kind == Kind::Date && !(std::isdigit(ch) || ch == ' ')) return 0;
    // Y and N are stored as T and F. Every path returns here, so a picture has no effect on a
    // logical field.
    if (kind == Kind::Logical) {
      ch = up(ch);
      if (ch == 'Y') return 'T';
      if (ch == 'N') return 'F';
      return ch == 'T' || ch == 'F' ? ch : 0;
    }
    std::string t = tmpl();
    // Template characters match by position. Positions past the template's end are held only to
    // the kind's own rule above.
    if (i < static_cast<int>(t.size())) {
      switch (t[i]) {
        case '9':
          if (!std::isdigit(ch)) return 0;
          break;
        case '#':
          if (!(std::isdigit(ch) || ch == ' ' || ch == '-' || ch == '+' || ch == '.')) return 0;
          break;
        case 'A':
          if (!std::isalpha(ch)) return 0;
          break;
        case 'N':
          if (!std::isalnum(ch)) return 0;
          break;
        case '!': ch = up(ch); break;
        case 'L':
        case 'Y':
          ch = up(ch);
          if (ch != 'T' && ch != 'F' && ch != 'Y' && ch != 'N') return 0;
          break;
        default: break;
      }
    }
    return upper_all() ? up(ch) : ch;
  }

  // The variable gets the edited value; a number or date that does not read back keeps
  // its old value.
  void assign() const {
    Value* var = runtime().find_variable(name);
    if (!var) return;
    switch (kind) {
      case Kind::Text: *var = Value(buf); break;
      case Kind::Logical: *var = Value(buf == "T"); break;
      case Kind::Date: {
        Date d;
        if (parse_date(buf, d)) *var = Value(d);
        break;
      }
      case Kind::Number: {
        std::string t = trim_blanks(buf);
        char* end = nullptr;
        // The whole text must be a number: for "12-3" strtod stops at the minus sign, and the
        // variable keeps its old value. A blank field counts as 0.
        double n = std::strtod(t.c_str(), &end);
        if (t.empty()) n = 0;
        else if (!end || *end != '\0') break;
        // The old width and decimals are carried over, so editing changes the value but not its
        // display format.
        Number old = var->num();
        *var = Value(Number{n, old.width, old.decimals});
        break;
      }
      default: break;
    }
  }
};

// While fields exist, active_ is a valid index and cursor_ stays between 0 and the active field's
// width - 1, or at 0 when the field is empty. Each key handler has to keep this, as type and
// erase_at index the buffer with cursor_.
class Editor {
 public:
  // Each colour is made current just long enough to read its attribute byte. The standard colour
  // is left current at the end.
  Editor(std::vector<Field> fields) : fields_(std::move(fields)) {
    use_unselected_colour();
    unselected_ = screen().attribute();
    use_enhanced_colour();
    enhanced_ = screen().attribute();
    use_standard_colour();
  }

  void run() {
    if (fields_.empty()) return;
    for (std::size_t k = 0; k < fields_.size(); ++k) draw(k, false);
    enter(0);
    for (;;) {
      Field& f = fields_[active_];
      show_cursor();
      block_until_key();
      int cls = wait_state_read(kModeEdit, true, f.name);
      if (cls == 0) continue;
      int key = LASTKEY();
      if (cls == kClassData) {
        type(static_cast<unsigned char>(key));
      } else {
        switch (key) {
          // Leaves without assign; fields already left by Enter, Down or Up have been stored and
          // stay changed.
          case K_ESC: return;
          case K_ENTER:
            if (active_ + 1 == fields_.size()) {
              f.assign();
              draw(active_, false);
              return;
            }
            move_to(active_ + 1);
            break;
          case K_DOWN:
            if (active_ + 1 < fields_.size()) move_to(active_ + 1);
            break;
          case K_UP:
            if (active_ > 0) move_to(active_ - 1);
            break;
          case K_LEFT:
            if (cursor_ > 0) --cursor_;
            break;
          case K_RIGHT:
            if (cursor_ + 1 < f.width()) ++cursor_;
            break;
          case K_HOME: cursor_ = 0; break;
          case K_END: {
            auto last = f.buf.find_last_not_of(' ');
            // The cursor goes just after the last non-blank character: "AB" in a width of 5 gives
            // 2, while a full field stops at 4, its last position.
            cursor_ = last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, f.width() - 1);
            break;
          }
          case K_BS:
            if (cursor_ > 0) {
              --cursor_;
              erase_at(cursor_);
            }
            break;
          case K_DEL:
            if (cursor_ < f.width()) erase_at(cursor_);
            break;
          case K_INS: insert_ = !insert_; break;
          default: break;
        }
      }
      // Drawing also adjusts the scroll position, which show_cursor needs at the top of the next
      // turn.
      draw(active_, true);
      runtime().loop_edge();
    }
  }

 private:
  void enter(std::size_t k) {
    active_ = k;
    cursor_ = 0;
    fields_[k].first = 0;
    draw(k, true);
  }

  void move_to(std::size_t k) {
    // Has to come before enter, which changes active_. The move goes ahead even if assign refuses
    // the text; the buffer then still shows it while the variable keeps its old value.
    fields_[active_].assign();
    fields_[active_].first = 0;
    draw(active_, false);
    enter(k);
  }

  void type(unsigned char ch) {
    Field& f = fields_[active_];
    if (cursor_ >= f.width()) return;
    unsigned char c = f.accept(ch, cursor_);
    if (!c) return;
    if (insert_) {
      // Inserting X at position 1 of "ABC" gives "AXBC", and the cut leaves "AXB": the last
      // character is lost.
      f.buf.insert(f.buf.begin() + cursor_, static_cast<char>(c));
      f.buf.pop_back();  // the field keeps its width
    } else {
      f.buf[cursor_] = static_cast<char>(c);
    }
    // At the last position the cursor stays put, so further typing replaces that character and
    // does not move to the next field.
    if (cursor_ + 1 < f.width()) ++cursor_;
  }

  void erase_at(int i) {
    Field& f = fields_[active_];
    f.buf.erase(f.buf.begin() + i);
    // The blank makes up for the removed character. The caller must pass an index inside the
    // buffer.
    f.buf.push_back(' ');
  }

  void draw(std::size_t k, bool active) {
    Field& f = fields_[k];
    if (active) {
      if (cursor_ < f.first) f.first = cursor_;
      // Scrolls just far enough to show the cursor in the last column: with 10 visible columns and
      // the cursor at 10, first becomes 1.
      if (cursor_ >= f.first + f.visible) f.first = cursor_ - f.visible + 1;
    }
    std::uint8_t a = active ? enhanced_ : unselected_;
    for (int i = 0; i < f.visible; ++i) {
      int at = f.first + i;
      auto ch = static_cast<std::uint8_t>(at < f.width() ? f.buf[at] : ' ');
      screen().put(f.row, f.col + i, ch, a);
    }
  }

  void show_cursor() {
    const Field& f = fields_[active_];
    SET_POS(f.row, f.col + std::min(cursor_ - f.first, std::max(f.visible - 1, 0)));
  }

  std::vector<Field> fields_;
  std::size_t active_ = 0;
  int cursor_ = 0;
  bool insert_ = false;
  std::uint8_t unselected_ = 0, enhanced_ = 0;
};

}  // namespace

std::string VAR2CHAR(const std::string& name) {
  Value* v = runtime().find_variable(name);
  return v ? text_of(*v) : "";
}

std::string ONE_READ(const std::vector<Value>& args) {
  // Needed here although MAKEBOX calls it too: the C_POPCOL argument is read before MAKEBOX
  // starts.
  INITSUP();
  // Arguments come in threes: prompt, variable name, picture. An incomplete last group and groups
  // after the fourth are ignored.
  int nbreads = static_cast<int>(args.size() / 3);
  if (nbreads < 1) return "";
  nbreads = std::min(nbreads, 4);

  auto arg_text = [&](int k, int part) { return args[3 * k + part].text_or(); };

  int deep = std::min(2 * nbreads + 2, 20);
  int width = 4;
  for (int k = 0; k < nbreads; ++k) {
    width = std::max(width, static_cast<int>(arg_text(k, 0).size()) + 2);
    width = std::max(width, static_cast<int>(VAR2CHAR(arg_text(k, 1)).size()) + 2);
  }
  width = std::min(width, 75);
  // Two reads give deep 6, top 10 and bot 16. Prompts then stand on rows 11 and 13, with their
  // fields on rows 12 and 14.
  int top = (24 - deep) / 2 + 1;
  int bot = top + deep;
  int left = (79 - width) / 2 + 1;
  int right = left + width + 1;

  std::string box = MAKEBOX(top, left, bot, right, scheme_value("C_POPCOL"));
  SET_CURSOR(true);
  SET_POS(top, left);

  std::vector<Field> fields;
  for (int k = 0; k < nbreads; ++k) {
    int prompt_row = top + 2 * k + 1;
    SET_POS(prompt_row, left + 2);
    SAY(Value(arg_text(k, 0)));
    Field f;
    f.name = arg_text(k, 1);
    f.picture = arg_text(k, 2);
    f.row = prompt_row + 1;
    f.col = left + 2;
    Value* var = f.name.empty() ? nullptr : runtime().find_variable(f.name);
    // The prompt is already on screen, so an unknown variable leaves a prompt without a field. If
    // no field remains, run returns at once and the box closes.
    if (!var) continue;
    f.kind = var->kind();
    if (f.kind != Kind::Text && f.kind != Kind::Number && f.kind != Kind::Date && f.kind != Kind::Logical) continue;
    f.buf = f.initial(*var);
    // within the box, short of its right frame line
    f.visible = std::max(0, std::min(f.width(), right - f.col));
    fields.push_back(std::move(f));
  }
  Editor(std::move(fields)).run();

  SET_CURSOR(false);
  UNBOX(box);
  return "";
}

}  // namespace quarnel
