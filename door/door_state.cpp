#include "door/door_state.h"

#include <cstdio>
#include <cstring>

namespace {
DoorState state;

// Packing and unpacking commands, by archiver: ZIP, ARJ, LZH.
constexpr const char* kPackCommands[3] = {
    "*N*Q*C /c PKZIP.EXE",
    "*N*Q*X*C /c ARJ.EXE A",
    "*N*Q*C /c LHA.EXE A",
};
constexpr const char* kUnpackCommands[3] = {
    "*N*Q*C /c PKUNZIP.EXE -o",
    "*N*Q*X*C /c ARJ.EXE E -u",
    "*N*Q*C /c LHA.EXE E",
};
}  // namespace

DoorState& Door() { return state; }

void StartDoorState() {
  state = DoorState{};
  state.limitTotal = 400;
  state.limitPerArea = 200;
  WriteLimitTexts();
  state.archiver = Archiver::kZip;
  std::snprintf(state.versionText, sizeof state.versionText, "%s", kVersionText);
}

void CopyCommandTable() {
  for (int i = 0; i < 3; ++i) {
    std::snprintf(state.packCommand[i], sizeof state.packCommand[i], "%s", kPackCommands[i]);
    std::snprintf(state.unpackCommand[i], sizeof state.unpackCommand[i], "%s", kUnpackCommands[i]);
  }
}

namespace {
// A limit holds at most three digits as typed; its text has room for four.
void WriteLimitText(char (&text)[5], int16_t limit) {
  int shown = limit < 0 ? 0 : (limit > 9999 ? 9999 : limit);
  std::snprintf(text, sizeof text, "%d", shown % 10000);
}
}  // namespace

void WriteLimitTexts() {
  WriteLimitText(state.limitTotalText, state.limitTotal);
  WriteLimitText(state.limitPerAreaText, state.limitPerArea);
}
