// The area selection screen: the caller ticks the areas that go into the
// next packet. Each toggle changes combinedBoards in the caller's record at
// once; leaving keeps every change.
#include "areas/select_areas.h"

#include "areas/area_filter.h"
#include "areas/page_browser.h"
#include "door/door_state.h"
#include "host/host.h"
#include "screen/item_table.h"

namespace {

// The host's own area selection, for callers without a full-screen terminal.
constexpr int kHostAreaSelection = 0x1C;

void PrintSelectionLine(int area, const AreaRecord& record) {
  const int nameSize = static_cast<int>(sizeof record.name);
  if (IsAreaBitSet(area))
    HostPrintf("  \x02\xfb \x05%3d. \x03%.*s", area, nameSize, record.name);
  else
    HostPrintf("  \x02  \x05%3d. \x03%.*s", area, nameSize, record.name);
}

void ToggleArea(AreaPage& page) {
  ItemTable& items = Items();
  const int area = items.Number[page.slot];
  SetAreaBit(area, !IsAreaBitSet(area));
  // An area whose bit lies outside combinedBoards stays unselected.
  HostGotoXY(items.Column[page.slot] + 2, items.Row[page.slot]);
  HostPrintf(IsAreaBitSet(area) ? "\x02\xfb" : " ");
  if (SlotHoldsArea(page.slot + 1)) ++page.slot;
}

}  // namespace

int SelectAreas() {
  if (Door().plainMode != 0) {
    HostMenuFunction(kHostAreaSelection, "");
    return 0;
  }
  return BrowseAreaPages({PrintSelectionLine, ToggleArea});
}
