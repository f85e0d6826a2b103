/*
 * Keeps the colour settings in runtime variables and turns the current colour string into an
 * attribute byte. INITSUP has to run before scheme_value can find anything: it declares the
 * variables, fills them from COLORS.MEM or built-in values, and takes the existence of C_NORMCOL
 * as the sign that this was done. STANDARD cuts two colour names out of SETCOLOR() with TAKEOUT
 * and looks them up in kColourNames.
 */
#include "kit/colour_scheme.h"

#include <cmath>

#include "data/file_name.h"
#include "data/memvar_file.h"
#include "platform/dos_file.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

// The steps of STANDARD, by the line its failures and the pause prompt show.
enum class StandardStep { ReadColours = 8, Attribute = 12 };

constexpr const char* kSchemeNames[] = {"C_NORMCOL", "C_NORMMENU", "C_POPCOL",  "C_POPMENU",
                                        "C_FRAME",   "C_SHADATT",  "C_SHADPOS", "C_XPLODE"};

// Sixteen cells of four characters: cell k names colour number k.
constexpr const char* kColourNames = "N...B...G...BG..R...BR..GR..W...N+..B+..G+..BG+.R+..BR+.GR+.W+..";

void assign(const char* name, Value v) { runtime().assign_variable(name, std::move(v)); }

bool holds(const char* name, Kind kind) {
  const Value* v = runtime().find_variable(name);
  return v != nullptr && v->kind() == kind;
}

void assign_defaults(bool colour) {
  assign("C_NORMCOL", colour ? "W/B,GR+/R,,,W/N" : "w/n,n/w,,,+w/n");
  assign("C_NORMMENU", colour ? "W/B,N/R,,,W/N" : "w/n,n/w,,,n/w");
  assign("C_POPCOL", colour ? "N/BG,N/W,,,BG+/N" : "n/w,+w/n,,,w/n");
  assign("C_POPMENU", colour ? "N/BG,W+/N,,,BG+/N" : "n/w,w/n");
  assign("C_FRAME", kKitFrame);
  assign("C_SHADATT", colour ? 7 : 0);
  assign("C_SHADPOS", 1);
  assign("C_XPLODE", true);
}

}  // namespace

Value scheme_value(const std::string& name) {
  const Value* v = runtime().find_variable(name);
  return v != nullptr ? *v : Value();
}

bool INITSUP() {
  Routine r("INITSUP");
  r.line(InitsupStep::AlreadySetUp);
  if (runtime().find_variable("C_NORMCOL") != nullptr) return true;
  r.line(InitsupStep::DeclareScheme);
  for (const char* name : kSchemeNames) runtime().declare_public(name, Value(false));

  r.line(InitsupStep::LookForColoursFile);
  if (file_exists(resolve_file_name("COLORS.MEM", ".MEM")) && ISCOLOR()) {
    r.line(InitsupStep::RestoreColoursFile);
    RESTORE(Value("COLORS.MEM"));
    r.line(InitsupStep::FillGaps);
    // Each variable was declared as logical false, so one the file did not set fails the kind test
    // and gets its default. The colour strings and C_XPLODE are not checked.
    if (!holds("C_FRAME", Kind::Text)) assign("C_FRAME", kKitFrame);
    if (!holds("C_SHADATT", Kind::Number)) assign("C_SHADATT", 7);
    if (!holds("C_SHADPOS", Kind::Number)) assign("C_SHADPOS", 1);
  } else {
    r.line(InitsupStep::Defaults);
    assign_defaults(ISCOLOR());
  }
  r.line(InitsupStep::Typeahead);
  SET_TYPEAHEAD(100);
  return true;
}

int STANDARD() {
  Routine r("STANDARD");
  r.line(StandardStep::ReadColours);
  std::string standard = TAKEOUT(SETCOLOR(), ",", 1);
  std::string names = kColourNames;
  auto position = [&](const std::string& name) -> double {
    // The first match counts, and the table's order puts it in the right cell: a plain B is met at
    // offset 4, before the BG at 12.
    std::size_t at = name.empty() ? std::string::npos : names.find(name);
    return at == std::string::npos ? 0 : static_cast<double>(at + 1);
  };
  double fg = position(TAKEOUT(standard, "/", 1));
  double bg = position(TAKEOUT(standard, "/", 2));
  // A name outside the table (a numeric colour, blink, a missing background) has no cell
  // to count from; the attribute the colours have just made current is then the answer.
  if (fg == 0 || bg == 0) return screen().attribute();
  r.line(StandardStep::Attribute);
  // Cells are four characters wide, so (position - 1) / 4 is the colour number. For W/B, W at 29
  // gives 7 and B at 5 gives 1: 1 * 16 + 7 = 23.
  return static_cast<int>(std::trunc((bg - 1) / 4 * 16 + (fg - 1) / 4));
}

std::string TAKEOUT(const std::string& text, const std::string& delimiter, int n) {
  if (n < 1) return {};
  char d = delimiter.empty() ? '\0' : delimiter[0];
  // Field 2 of "W/B,GR+/R,,,W/N" starts after one comma and is "GR+/R"; field 3 lies between two
  // commas and is empty, just like a field that does not exist.
  std::size_t start = 0;
  for (int passed = 0; passed < n - 1; ++passed) {
    std::size_t at = text.find(d, start);
    if (at == std::string::npos) return {};
    start = at + 1;
  }
  std::size_t end = text.find(d, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace quarnel
