// The door's module frame: the header the board looks up, and the service
// table and data block that the board fills.
#include <unistd.h>

#include <cstdio>

#include "door/start_up.h"
#include "host/host.h"

namespace {
void* serviceTable[kServiceCount];
HostDataBlock dataBlock;

void ModuleExit() {}
void ModuleStart() {}
}  // namespace

extern "C" {
extern __attribute__((visibility("default"))) ModuleHeader velquin_module_header;
}

ModuleHeader velquin_module_header = {
    ModuleExit, ModuleStart, {'P', 'B'}, DoorEntry, serviceTable, &dataBlock, kModuleVersionWord,
};

void** HostServiceTable() { return serviceTable; }
HostDataBlock& HostData() { return dataBlock; }

int HostPrintf(const char* format, ...) {
  va_list values;
  va_start(values, format);
  int written = HostService<SvcPrintf>(kSvcPrintf)(format, values);
  va_end(values);
  return written;
}

// Started by itself from the shell rather than loaded by the board, the
// module says what it is and ends with status 1.
#if defined(__linux__) && defined(__x86_64__)
extern "C" {
__attribute__((section(".interp"), used)) const char velquinInterpreter[] =
    "/lib64/ld-linux-x86-64.so.2";

__attribute__((visibility("default"), noreturn)) void VelquinRunByItself() {
  static const char text[] = "ProBoard SDK 1.30\n";
  ssize_t ignored = write(STDOUT_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}
}
#endif
