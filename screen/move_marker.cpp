// The position marker beside the current entry of the item table.
#include "screen/move_marker.h"

#include "host/host.h"
#include "screen/item_table.h"

namespace {
constexpr const char* kMarker = "\x11\xfe";

void PrintAtMarkerCell(int index, const char* text) {
  const ItemTable& items = Items();
  HostGotoXY(items.Column[index], items.Row[index]);
  HostPrintf("%s", text);
}
}  // namespace

void MoveMarker(uint8_t index) {
  const ItemTable& items = Items();
  // Only the two neighbours are wiped: the marker moves by one entry at a time.
  if (index > 0) PrintAtMarkerCell(index - 1, " ");
  if (index + 1 < kItemTableSize && items.Column[index + 1] != 0) PrintAtMarkerCell(index + 1, " ");
  if (index < kItemTableSize) PrintAtMarkerCell(index, kMarker);
}
