// Boxes: MAKEBOX saves the screen under a box and its shadow, switches to the box
// colours and draws it; UNBOX puts everything back. Underneath, routines that write
// video memory directly: BXX and XBXX (framed, filled, shadowed box, at once or
// exploding), IMBOX (restore an image with the implode effect), ATT, CLS; and ADDSPACE.
//
// Box handle: characters 1-30 the colour string current before the box, blank-padded
// or cut; 31-38 the saved region (top, left, bottom, right, two characters each,
// right-aligned); 39 on the saved screen image of that region.
//
// Coordinates of the direct-video routines are read as whole numbers (not a number: 0);
// cells that fall outside the screen are skipped, so nothing beyond the 4000 bytes of
// video memory is ever written.
#pragma once

#include <string>

#include "runtime/value.h"

namespace quarnel {

inline constexpr std::size_t kHandleHead = 30;   // colour head
inline constexpr std::size_t kHandleImage = 38;  // offset of the image in the handle

std::string MAKEBOX(const Value& top, const Value& left, const Value& bottom, const Value& right,
                    const Value& colour = Value(), const Value& position = Value());

// UNBOX(handle); UNBOX(image, top, left, bottom, right); UNBOX(image, anything) for a
// whole-screen image. Always the empty text.
std::string UNBOX(const Value& a, const Value& b = Value(), const Value& c = Value(), const Value& d = Value(),
                  const Value& e = Value());

// Frame F1..F9 (top-left, top, top-right, right, bottom-right, bottom, bottom-left, left,
// fill); empty or missing: the kit's default frame. Shadow attribute below 0: 7.
void BXX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& attribute,
         const Value& position = Value(), const Value& shadow = Value(), const Value& frame = Value());
void XBXX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& attribute,
          const Value& position = Value(), const Value& shadow = Value(), const Value& frame = Value(),
          const Value& delay = Value());

// Writes a saved screen image of the region back with the implode effect.
void IMBOX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& image,
           const Value& delay = Value());

// Sets the attribute of every cell of the rectangle and, when ch is a non-empty text,
// every character to its first character.
void ATT(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& attribute,
         const Value& ch = Value());

// Clears the whole screen, then paints it with ATT (attribute alone, or with ch).
std::string CLS(const Value& attribute = Value(), const Value& ch = Value());

// text padded with blanks or cut to length characters.
std::string ADDSPACE(const std::string& text, int length);

}  // namespace quarnel
