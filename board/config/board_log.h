// The board's log (board.cfg 'log'): one line per event, a time stamp
// before it. Every part of the board writes it through AppendToLog, so that
// the lines of calls on several nodes at once never run into each other.
#pragma once

#include <ctime>
#include <string>

namespace board {

// Appends "YYYY-MM-DD HH:MM:SS line" at when (local time) with one write
// of an O_APPEND descriptor; nothing when logFile is empty or cannot be
// opened (a log that fails never fails what it tells of).
void AppendToLog(const std::string& logFile, const std::string& line, std::time_t when);
void AppendToLog(const std::string& logFile, const std::string& line);

}  // namespace board
