/*
 * Pages the sysop, and sends the other menu functions by number to the message editor or the area
 * selection; an unknown number does nothing and gives 0.
 */
#include "board/call/menu_functions.h"

#include "board/call/call.h"

namespace board {

int PageSysop(Call& call) {
  call.console.Print("\n\x07 Paging the sysop...\n");
  if (call.speed == 0) call.console.Bell();
  call.Log("paged the sysop");
  call.waiter.Sleep(1000);
  return 1;
}

int RunMenuFunction(Call& call, int function, const std::string& data) {
  switch (function) {
    case 0x1B:
      return WriteMessage(call, data);
    case 0x1C:
      return SelectAreasPlain(call);
    default:
      return 0;
  }
}

}  // namespace board
