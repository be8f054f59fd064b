// The last-read pointer editor: on the pages of the area selection screen,
// Enter moves the caller's pointer of an area to its newest message or back
// to the start.
#include "areas/edit_last_read.h"

#include "areas/page_browser.h"
#include "host/host.h"
#include "screen/item_table.h"

namespace {

constexpr const char* kPointerChoiceBar =
    "[+] Set to Last Msg  [*] Set to First Msgs                             [-] Back";
constexpr const char* kSettingLastBar =
    "Setting LastReadPointer to Last Message, Please wait...                        ";

void PrintPointerLine(int area, const AreaRecord& record) {
  HostPrintf("  \x02  \x05%3d. \x03%.*s", area, static_cast<int>(sizeof record.name), record.name);
}

void ShowBottomBar(int lines, const char* text) {
  HostGotoXY(1, lines);
  HostSetColor(1);
  HostSetColor(0x1F);
  HostPrintf("%s", text);
  HostSetColor(1);
}

// Walks forward from the present pointer to the newest message and stores
// its number; with no message above the pointer, the pointer is written
// back unchanged.
void SetToNewestMessage(uint16_t area, uint32_t user) {
  uint32_t pointer = HostGetLastRead(area, user);
  MessageHeader header{};
  int found = HostReadMessage(&header, area, 1, pointer);
  // Only a number above the last one found moves the walk on, so a base
  // that keeps answering with the same message cannot hold it.
  while (found == 1 && header.number > pointer) {
    pointer = header.number;
    found = HostReadNextMessage(&header, area, 1);
  }
  HostSetLastRead(area, user, pointer);
}

void ChoosePointer(AreaPage& page) {
  const uint16_t area = static_cast<uint16_t>(Items().Number[page.slot]);
  const uint32_t user = HostData().userNumber;
  ShowBottomBar(page.lines, kPointerChoiceBar);
  switch (HostHotkey("+*-")) {
    case '*':
      HostSetLastRead(area, user, 0);
      break;
    case '+':
      ShowBottomBar(page.lines, kSettingLastBar);
      SetToNewestMessage(area, user);
      break;
    default:  // "-": nothing changes
      break;
  }
  ShowNavigationHelp(page.lines);
}

}  // namespace

int EditLastRead() { return BrowseAreaPages({PrintPointerLine, ChoosePointer}); }
