// The program itself: the work screen, the file picker, the question, the copy and the
// viewer, round and round until the user leaves the picker.
#pragma once

namespace quarnel {

// Never returns normally: it ends the system through the quit operation.
void QUARNEL1();

}  // namespace quarnel
