// The selection summary: counts the selected areas for the next packet and,
// when asked, tells the caller the count and waits for Enter.
#include "areas/selection_summary.h"

#include "areas/area_filter.h"
#include "door/door_state.h"
#include "host/host.h"
#include "screen/draw_box.h"

namespace {

constexpr const char* kScanningLine =
    "                    Scanning combined boards selection...                    ";

void ShowScanning() {
  if (Door().plainMode == 0) {
    DrawBox(1, 1, 79, 3, 0x1F);
    HostGotoXY(2, 2);
    HostPrintf("\x07");
    HostSetColor(0x1F);
  } else {
    HostPrintf("\x0c\x07");
  }
  HostPrintf("%s", kScanningLine);
}

// Prints at the present cursor position in full-screen mode, so the caller must first move to the
// bottom row.
void ShowCount(uint16_t count) {
  if (Door().plainMode == 0) {
    HostSetColor(0x1F);
    // The three forms line up: 3 digits, a space and 67 columns make the same 71 as the plain
    // texts.
    if (count == 1)
      HostPrintf("%-71s%5s ", "1 area selected", "[Enter]");
    else if (count == 0)
      HostPrintf("%-71s%5s ", "No areas selected", "[Enter]");
    else
      HostPrintf("%3d %-67s%5s ", count, "areas selected", "[Enter]");
    HostSetColor(1);
  } else {
    HostPrintf("\n\n\n               ");
    if (count == 1)
      HostPrintf("One area selected ! Press [Enter] to continue. ");
    else if (count == 0)
      HostPrintf("No areas selected ! Press [Enter] to continue. ");
    else
      HostPrintf("%d areas selected ! Press [Enter] to continue. ", count);
  }
  HostPrintf("\t");
}

}  // namespace

void ShowSelectionSummary(uint8_t show) {
  if (show != 0) ShowScanning();

  uint16_t count = 0;
  AreaRecord record;
  // Walks only the set bits; ReadSelectedArea then drops areas that are gone, closed to the caller
  // or netmail, so the count can be lower than the number of bits.
  for (int area = NextAreaBit(0); area != 0; area = NextAreaBit(area))
    if (ReadSelectedArea(area, record)) ++count;
  // Stored even when show is 0, so a silent call still refreshes the count.
  Door().selectedAreaCount = count;

  HostGotoXY(1, CurrentUser().screenLines);
  if (show != 0) ShowCount(count);
}
