// Writing to and looking at the descriptors of the caller's line, shared by
// the plain and the telnet connection.
#pragma once

#include <string_view>

namespace board {

// Writes every byte to fd, waiting while the other side is slow; false
// when the line is gone, or when an end signal (SIGHUP, SIGTERM) comes
// while the other side takes nothing.
bool WriteAll(int fd, std::string_view bytes);

// Looks at fd without taking a byte: true when its other end has closed and
// nothing is left to read.
bool LineClosed(int fd);

}  // namespace board
