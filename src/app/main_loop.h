// The program itself: the work screen, the file picker, the question, the copy and the
// viewer, round and round until the user leaves the picker.
#pragma once

namespace quarnel {

// The steps of QUARNEL1 (the export job's steps among them): the line numbers its
// failure reports, the pause prompt and hot-key routines show.
enum class Quarnel1Step {
  ClearScreen = 1,
  ReadStartColour = 3,
  CloseAllTables = 4,
  SetUpScheme = 5,
  WorkColour = 6,
  BindHelp = 7,
  FillScreen = 9,
  Title = 10,
  Legend = 11,      // its four arrows follow on lines 12 to 15
  MainCycle = 16,   // the loop-edge poll's line on the first pass
  PickerLoop = 17,  // the same for the picker loop
  Picker = 18,
  PickerKeys = 19,
  StuffEnter = 25,
  PickerLoopEnd = 29,  // the picker loop's poll after the first pass
  EmptyName = 30,
  RestoreColour = 31,
  FinalClear = 32,
  EndProgram = 33,
  FirstOpen = 35,
  OutputName = 37,
  UnbindHelp = 43,
  Question = 44,
  SelectArea = 45,
  SecondOpen = 46,
  CountRecords = 47,
  WaitMessage = 48,
  CountMessage = 49,
  Copy = 51,
  CloseAfterCopy = 53,
  Viewer = 54,
  RebindHelp = 55,
  RepaintLegend = 57,  // its arrows on lines 58 to 61
  MainCycleEnd = 63,   // the main cycle's poll after the first pass
};

// Never returns normally: it ends the system through the quit operation.
void QUARNEL1();

}  // namespace quarnel
