// Finds the door in the module directory and checks its frame.
#pragma once

#include <string>

#include "host/services.h"

namespace board {

struct LoadedModule {
  void* handle = nullptr;            // dlopen handle
  ModuleHeader* header = nullptr;
};

// Loads path (a shared object) and finds its module header. False with a
// one-line error when the file is missing or is not a door module.
bool LoadModule(const std::string& path, LoadedModule& module, std::string& error);
void UnloadModule(LoadedModule& module);

// True when header carries the signature "PB" and the version word.
bool IsDoorModule(const ModuleHeader& header);

}  // namespace board
