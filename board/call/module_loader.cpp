/*
 * Opens a shared object, finds its header by symbol and takes it as a door only when signature,
 * version word and three pointers are all there. The header lies inside the object, so it is valid
 * only until UnloadModule closes the handle.
 */
#include "board/call/module_loader.h"

#include <dlfcn.h>

namespace board {

bool IsDoorModule(const ModuleHeader& header) {
  return header.signature[0] == 'P' && header.signature[1] == 'B' &&
         header.versionWord == kModuleVersionWord && header.entry != nullptr &&
         header.services != nullptr && header.dataBlock != nullptr;
}

bool LoadModule(const std::string& path, LoadedModule& module, std::string& error) {
  // The old handle is overwritten, not closed: a loaded module must go through UnloadModule first.
  module = LoadedModule{};
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = path + ": cannot load the door module (" + (why ? why : "unknown error") + ")";
    return false;
  }
  auto* header = static_cast<ModuleHeader*>(dlsym(handle, kModuleHeaderSymbol));
  if (!header || !IsDoorModule(*header)) {
    dlclose(handle);
    error = path + ": not a door module (no module header with signature PB)";
    return false;
  }
  module.handle = handle;
  module.header = header;
  return true;
}

void UnloadModule(LoadedModule& module) {
  if (module.handle) dlclose(module.handle);
  module = LoadedModule{};
}

}  // namespace board
