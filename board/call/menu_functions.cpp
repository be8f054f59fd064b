#include "board/call/menu_functions.h"

#include <cstdio>

#include "board/call/call.h"

namespace board {

int PageSysop(Call& call) {
  call.console.Print("\n\x07 Paging the sysop...\n");
  if (call.speed == 0) call.console.Bell();
  LocalTime now = ToLocalTime(call.clock.Now());
  if (std::FILE* log = std::fopen(call.config.logFile.c_str(), "a")) {
    std::fprintf(log, "%04d-%02d-%02d %02d:%02d:%02d node %d %s: paged the sysop\n", now.year,
                 now.month, now.day, now.hour, now.minute, now.second, call.node, call.user.name);
    std::fclose(log);
  }
  call.clock.SleepMs(1000);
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
