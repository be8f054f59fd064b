// Placeholder until the main menu lands: Back and Log Off only.
#include "door/main_menu.h"

#include "host/host.h"

MenuExit MainMenu() {
  TitleBar();
  HostPrintf("                            [!] Log Off\n");
  HostPrintf("                            [-] Back\n\n\n");
  char key = HostHotkey("!-");
  if (key == '!') {
    HostMenuFunction(kMenuLogOff, "");
    return MenuExit::kLogOff;
  }
  return MenuExit::kBack;
}

int SysopShellKey(uint16_t) { return 0; }

void ReaderChoice() {}
