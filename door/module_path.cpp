#include "door/module_path.h"

#include <cstring>

#include "host/host.h"

std::string ModulePath(const char* name) {
  const HostConfig& config = BoardConfig();
  // The directory field may fill its bytes without a zero.
  std::string path(config.moduleDirectory,
                   strnlen(config.moduleDirectory, sizeof config.moduleDirectory));
  return path += name;
}
