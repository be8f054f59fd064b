// "Site Info" (the door's version and build, and whether the board runs
// under DESQview or Windows) and the start-up probe for resident viruses.
// Both ask the board's DOS and interrupt services with a set of registers.
#include "door/environment_report.h"

#include "door/build_stamp.h"
#include "door/door_state.h"
#include "door/main_menu.h"
#include "host/host.h"

namespace {

void HorizontalLine(int count) {
  for (int i = 0; i < count; ++i) HostPrintf("\xc4");
}

// DESQview answers the "set date" call with its letters D E S Q in CX and
// DX by leaving AL other than FFh and its version in BH and BL. A DOS that
// rejects the call altogether answers "invalid function", which is no
// DESQview either.
void ShowDesqview() {
  DosRegisters registers{};
  registers.ax = 0x2B01;
  registers.cx = 0x4445;
  registers.dx = 0x5351;
  HostDosCall(&registers);
  if (LowByte(registers.ax) == 0xFF || registers.ax == kDosInvalidFunction) return;
  HostPrintf("\x04[\x06Running under DESQview %d.%d\x04]", HighByte(registers.bx),
             LowByte(registers.bx));
}

// Windows answers the multiplex call 160Ah with AX 0, its version in BH and
// BL and its mode in CX.
void ShowWindows() {
  DosRegisters registers{};
  registers.ax = 0x160A;
  HostInterrupt(0x2F, &registers);
  if (registers.ax != 0) return;
  HostPrintf("\x06[Running under Windows %d.%d ", HighByte(registers.bx), LowByte(registers.bx));
  if (registers.cx == 2) HostPrintf("Standard]");
  if (registers.cx == 3) HostPrintf("Enhanced]");
}

struct VirusProbe {
  uint16_t axSent;
  uint16_t axWhenActive;
  const char* name;
};

// Asked in this order; the first two are one call with two answers.
constexpr VirusProbe kVirusProbes[] = {
    {0x4243, 0x1234, "Shake"},
    {0x4243, 0x5678, "Invader"},
    {0x4B04, 0x044B, "699/Thirteen Minutes"},
    {0x4B87, 0x6663, "Shirley"},
    {0x4B95, 0x1973, "Zherkov-1882"},
};

}  // namespace

int EnvironmentReport() {
  TitleBar();
  HostPrintf("\x01");
  HorizontalLine(78);
  HostPrintf("\n\x07                                Velquin v%s\n", Door().versionText);
  HostPrintf("\x01");
  HorizontalLine(78);
  HostPrintf("\n\n\n\n\x07" "Compiled on \x02%s \x07\xc4\xc4 \x02%s   ", BuildDate(), BuildTime());
  ShowDesqview();
  ShowWindows();
  HostPrintf("\n\n\n");
  HostPrintf("\x07Press \x03[Enter]\x07 to continue. \t");
  return 0;
}

int MemoryVirusCheck() {
  for (const VirusProbe& probe : kVirusProbes) {
    DosRegisters registers{};
    registers.ax = probe.axSent;
    HostDosCall(&registers);
    if (registers.ax != probe.axWhenActive) continue;
    HostPrintf("\n\n\x13 *\x11 VIRUS DETECTED :\x07 %s\n\n", probe.name);
    return 1;
  }
  return 0;
}
