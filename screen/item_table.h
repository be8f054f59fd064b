// The screen item table: position, kind and hot key of every selectable
// line of the page on screen. The list ends at the first entry whose
// Column is 0.
#pragma once

#include <cstdint>

// Room for the area pages of a 60-line screen: 2 x 59 lines and the end mark.
inline constexpr int kItemTableSize = 120;

enum ItemKind : uint8_t { KindCommand = 1, KindEntryField = 2 };

struct ItemTable {
  uint8_t Column[kItemTableSize];
  uint8_t Row[kItemTableSize];
  int16_t Number[kItemTableSize];
  uint8_t Kind[kItemTableSize];
  uint8_t Value[kItemTableSize];
  char* Text[kItemTableSize];
  char HotKey[kItemTableSize];
};

ItemTable& Items();
