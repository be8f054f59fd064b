// Formats the texts the door prints with HostPrintf, exactly as vsnprintf
// formats them, once. The conversions the door uses for its counters and
// columns (%d, %i, %u, %s, %c and %%, with the "-" or "0" flag, a width and
// "l") are written here straight away; a format with anything else is
// handed to vsnprintf whole.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace board {

// As vsnprintf: writes at most size - 1 bytes and a zero, and returns the
// length of the whole text (negative when it cannot be formatted).
int FormatHostText(char* buffer, size_t size, const char* format, va_list values);

}  // namespace board
