// The path of a file in the module directory, which every node shares
// (locks, the activity log, packet numbers and maps).
#pragma once

#include <string>

// The module directory (ending with its separator) followed by name.
std::string ModulePath(const char* name);
