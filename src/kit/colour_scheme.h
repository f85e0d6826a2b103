// The colour scheme that every kit box and pop-up shares: eight public variables
// (C_NORMCOL ... C_XPLODE) set up once, from COLORS.MEM on a colour display or from
// built-in defaults, and the two helpers that read colours back.
#pragma once

#include <string>

#include "runtime/value.h"
#include "screen/screen.h"

namespace quarnel {

// The single-line frame followed by a blank fill: the kit's default frame.
inline const std::string kKitFrame = kSingleFrame + " ";

// The steps of INITSUP: the lines its failures (an unreadable COLORS.MEM) and the pause
// prompt show.
enum class InitsupStep {
  AlreadySetUp = 24,
  DeclareScheme = 27,
  LookForColoursFile = 30,
  RestoreColoursFile = 31,
  FillGaps = 32,
  Defaults = 45,
  Typeahead = 66,
};

// Sets up the scheme on the first call (and enlarges the typeahead to 100 keys); later
// calls change nothing. Always true.
bool INITSUP();

// The value of one of the scheme's variables (C_POPCOL, say); undefined before INITSUP.
Value scheme_value(const std::string& name);

// The attribute byte of the standard part of the current colour string.
int STANDARD();

// The n-th field (from 1) of text, fields separated by the first character of
// delimiter; empty when there are fewer than n fields.
std::string TAKEOUT(const std::string& text, const std::string& delimiter, int n);

}  // namespace quarnel
