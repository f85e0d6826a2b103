// The help page that F1 shows over the file picker.
#pragma once

namespace quarnel {

void HELPER();

// Makes HELPER callable by name, so that SET_KEY(28, "HELPER") binds it.
void define_helper();

}  // namespace quarnel
