// The door's module frame: the header the board looks up, and the service
// table and data block that the board fills.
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
