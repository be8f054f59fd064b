/*
 * Lays out the listable areas in two columns, moves a marker over them and runs the key loop.
 * BuildPage fills the shared item table from page.start, and the key handlers read that table to
 * learn which slots hold areas, so a page has to be built before a key is acted on. Handlers that
 * only move the marker return kStay; those that change page.start return kWiped, and the loop then
 * wipes the rows and builds the page again.
 */
#include "areas/page_browser.h"

#include <algorithm>

#include "areas/area_filter.h"
#include "door/door_state.h"
#include "host/host.h"
#include "screen/item_table.h"
#include "screen/move_marker.h"

namespace {

constexpr const char* kNavigationKeys = "8946237\rRr-*Qq";
constexpr const char* kNavigationHelp =
    "[8/2] Up/Down  [Enter] Select  [R] Redraw  [9/3] Pg Up/Down  [7] Home  [-] Back";

// The fewest lines that still give a page two slots, and the most whose
// slots and end mark fit in the item table.
constexpr int kFewestLines = 3;
constexpr int kMostLines = (kItemTableSize - 1) / 2 + 1;

constexpr int kLeftColumn = 1;
constexpr int kRightColumn = 40;

int SlotCount(int lines) { return 2 * (lines - 1); }
int LastSlot(const AreaPage& page) { return SlotCount(page.lines) - 1; }
bool InRightColumn(const AreaPage& page, int slot) { return slot >= page.lines - 1; }

// What a key did to the page on screen.
enum class KeyResult { kStay, kWiped, kLeave };

void LayOutSlots(int lines) {
  ItemTable& items = Items();
  for (int slot = 0; slot < SlotCount(lines); ++slot) {
    const bool left = slot <= lines - 2;
    items.Column[slot] = static_cast<uint8_t>(left ? kLeftColumn : kRightColumn);
    // With 25 lines, slots 0 to 23 take rows 1 to 24 on the left, and slot 24 starts the right
    // column at row 24 - 25 + 2 = 1.
    items.Row[slot] = static_cast<uint8_t>(left ? slot + 1 : slot - lines + 2);
  }
  // The end mark lets a test of the slot after the last one find no area, even on a full page.
  items.Column[SlotCount(lines)] = 0;
  items.Row[SlotCount(lines)] = 0;
}

void BuildPage(AreaPage& page, const PageBrowserActions& actions) {
  page.lines = PageLines();
  LayOutSlots(page.lines);
  ItemTable& items = Items();
  const int slots = SlotCount(page.lines);
  int filled = 0;
  AreaRecord record;
  for (int area = page.start; area <= kHighestArea && filled < slots; ++area) {
    if (!ReadListableArea(area, record)) continue;
    HostGotoXY(items.Column[filled], items.Row[filled]);
    items.Number[filled] = static_cast<int16_t>(area);
    actions.printLine(area, record);
    ++filled;
  }
  // Only Column marks a slot as empty; Number keeps its old value there, so check SlotHoldsArea
  // before using it.
  for (int slot = filled; slot < slots; ++slot) {
    items.Column[slot] = 0;
    items.Row[slot] = 0;
  }
  ShowNavigationHelp(page.lines);
  // The marker always stands on an area of the page, when it has any (the
  // areas may have changed since the page was last shown).
  if (page.slot >= filled) page.slot = std::max(filled - 1, 0);
}

void WipePage(int lines) {
  for (int row = 1; row <= lines - 1; ++row) {
    HostGotoXY(1, row);
    HostClearEol();
  }
}

// Reads page.slot, so call it before the slot changes.
void WipeOldMarker(const AreaPage& page) {
  if (!SlotHoldsArea(page.slot)) return;
  HostGotoXY(Items().Column[page.slot], Items().Row[page.slot]);
  HostPrintf(" ");
}

// Needs a full page, since the next start comes from the last slot's Number: if that slot shows
// area 60, the next page starts at 61. Both callers check this first.
void PageForward(AreaPage& page) {
  page.history.push_back(static_cast<uint16_t>(page.start));
  page.start = Items().Number[LastSlot(page)] + 1;
  page.slot = 0;
}

// The history must not be empty. The marker goes to the last slot, and BuildPage pulls it back if
// the page now holds fewer areas.
void PageBack(AreaPage& page) {
  page.start = page.history.back();
  page.history.pop_back();
  page.slot = LastSlot(page);
}

KeyResult Up(AreaPage& page) {
  if (page.slot > 0) {
    --page.slot;
    return KeyResult::kStay;
  }
  if (page.history.empty()) return KeyResult::kStay;
  PageBack(page);
  return KeyResult::kWiped;
}

KeyResult Down(AreaPage& page) {
  if (SlotHoldsArea(page.slot + 1)) {
    ++page.slot;
    return KeyResult::kStay;
  }
  // An empty next slot may just mean a short page, so only a filled last slot leads on to another
  // page.
  if (page.slot != LastSlot(page) || !SlotHoldsArea(page.slot)) return KeyResult::kStay;
  PageForward(page);
  return KeyResult::kWiped;
}

KeyResult Left(AreaPage& page) {
  if (!InRightColumn(page, page.slot)) return KeyResult::kStay;
  WipeOldMarker(page);
  page.slot -= page.lines - 1;
  return KeyResult::kStay;
}

KeyResult Right(AreaPage& page) {
  // Adding lines - 1 keeps the row: with 25 lines, slot 3 and slot 27 are both on row 4. A short
  // right column may have no area there, and then the marker stays.
  if (InRightColumn(page, page.slot) || !SlotHoldsArea(page.slot + page.lines - 1))
    return KeyResult::kStay;
  WipeOldMarker(page);
  page.slot += page.lines - 1;
  return KeyResult::kStay;
}

KeyResult PageDown(AreaPage& page) {
  if (!SlotHoldsArea(LastSlot(page))) return KeyResult::kStay;
  PageForward(page);
  return KeyResult::kWiped;
}

KeyResult PageUp(AreaPage& page) {
  if (page.history.empty()) {
    WipeOldMarker(page);
    page.slot = 0;
    return KeyResult::kStay;
  }
  PageBack(page);
  return KeyResult::kWiped;
}

KeyResult Home(AreaPage& page) {
  if (page.history.empty()) {
    WipeOldMarker(page);
    page.slot = 0;
    return KeyResult::kStay;
  }
  page.start = 1;
  page.history.clear();
  page.slot = 0;
  return KeyResult::kWiped;
}

KeyResult ActOnKey(char key, AreaPage& page, const PageBrowserActions& actions) {
  switch (key) {
    case '\r':
      // The enter actions use the slot's Number without a check of their own, so an empty page
      // must not reach them.
      if (SlotHoldsArea(page.slot)) actions.enter(page);
      return KeyResult::kStay;
    case '8': return Up(page);
    case '2': return Down(page);
    case '4': return Left(page);
    case '6': return Right(page);
    case '3': return PageDown(page);
    case '9': return PageUp(page);
    case '7': return Home(page);
    case 'R':
    case 'r': return KeyResult::kWiped;
    case '-':
    case '*': return KeyResult::kLeave;
    default: return KeyResult::kStay;  // Q and q: accepted, nothing happens
  }
}

}  // namespace

int PageLines() {
  return std::clamp<int>(CurrentUser().screenLines, kFewestLines, kMostLines);
}

// The range check lets callers pass a computed neighbour such as slot + 1 without testing it
// first.
bool SlotHoldsArea(int slot) {
  return slot >= 0 && slot < kItemTableSize && Items().Column[slot] != 0;
}

void ShowNavigationHelp(int lines) {
  HostGotoXY(1, lines);
  HostSetColor(0x1F);
  HostPrintf("%s", kNavigationHelp);
  HostSetColor(1);
}

int BrowseAreaPages(const PageBrowserActions& actions) {
  AreaPage page;
  page.lines = PageLines();
  Items().Column[SlotCount(page.lines)] = 0;
  Items().Row[SlotCount(page.lines)] = 0;
  HostPrintf("\x0c\x07");
  BuildPage(page, actions);
  for (;;) {
    // A page with no lines has no slot for the marker; only the help bar shows.
    if (SlotHoldsArea(page.slot)) MoveMarker(static_cast<uint8_t>(page.slot));
    const KeyResult result = ActOnKey(HostHotkey(kNavigationKeys), page, actions);
    if (result == KeyResult::kLeave) return 0;
    if (result == KeyResult::kWiped) {
      // Uses the length the old page was drawn with, before BuildPage reads the caller's setting
      // again. The help row is left alone because BuildPage redraws it.
      WipePage(page.lines);
      BuildPage(page, actions);
    }
  }
}
