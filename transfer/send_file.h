// Sends one file to the caller by a protocol of PROTOCOL.PRO.
#pragma once

#include <cstdint>

// fileName: the file's name without a directory (at most 127 characters);
// directory: a prefix ending with the path separator, or empty. Returns 0
// when the caller chose Back or the file does not exist, else 1. A file that
// arrived raises downloadCount by 1 and downloadKb by its kilobytes.
int16_t SendFile(const char* fileName, const char* directory);
