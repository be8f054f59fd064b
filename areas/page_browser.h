// The page browser that the area selection screen and the pointer editor
// share: every listable area, two columns to a page, walked with the keypad
// keys. The two screens differ only in how a line is printed and in what
// Enter does.
//
// A page of a screen of L lines has 2 x (L - 1) slots in the item table:
// slots 0 to L - 2 are the left column (column 1, rows 1 to L - 1), the
// rest the right column (column 40); row L is the help bar. Each filled
// slot's Number is the area shown there; the first slot without an area
// has Column 0. Paging forward starts the next page at the area after the
// last one shown; the starts of the pages passed are kept, so paging back
// works over every area up to 8192 and any number of pages.
#pragma once

#include <cstdint>
#include <vector>

#include "host/records.h"

// Where the browser stands.
struct AreaPage {
  int lines = 0;                  // screen length the page is laid out for
  int slot = 0;                   // the slot under the marker
  int start = 1;                  // the first area the page may show
  std::vector<uint16_t> history;  // starts of the pages passed on the way forward
};

struct PageBrowserActions {
  // Prints the line of area; the cursor stands at its slot's marker cell.
  void (*printLine)(int area, const AreaRecord& record);
  // Enter on the current slot, which holds an area.
  void (*enter)(AreaPage& page);
};

// The screen length the pages are laid out for: the caller's screenLines,
// kept within what the item table can hold.
int PageLines();

// True when the slot holds an area of the page on screen.
bool SlotHoldsArea(int slot);

// The navigation help bar on row lines.
void ShowNavigationHelp(int lines);

// Clears the screen, shows the first page and runs the key loop until "-"
// or "*"; returns 0.
int BrowseAreaPages(const PageBrowserActions& actions);
