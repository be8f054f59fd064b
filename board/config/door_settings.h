// The door's settings in VELQUIN.INI as the board knows them: one table of
// every key, with the buffer the door reads it with, the values that mean
// something, the value a new board starts with and the comment written
// above it. `init` and the demo board write VELQUIN.INI from this table, and
// `check` (with the start of every call) holds the file to it;
// docs/velquin-ini.md tells the same for the sysop.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/config/board_config.h"

namespace board {

enum class DoorSettingKind {
  kWord,       // compared with words after upper-casing
  kText,       // used as it stands
  kNumber,     // a decimal number from 0 to 65534
  kPacketId,   // the packets' name: its first four characters name the file
  kDirectory,  // a directory, used as a prefix, so it ends with "/"
  kFile,       // a file's full path
};

struct DoorSetting {
  const char* key;         // "Reader%d" and "Reader%dDes" stand for 1 to 9
  int bufferSize;          // the door's buffer: a longer value is cut to bufferSize - 1
  DoorSettingKind kind;
  const char* words;       // kWord: the values that mean something, blank-separated
  const char* startValue;  // what a new board starts with; null: the key is left out
  bool required;           // without it the door cannot do that part of its work
  const char* comment;     // one line, written above the key
};

// Every key, in the order a new VELQUIN.INI lists them.
const std::vector<DoorSetting>& DoorSettings();

// The keys "Reader%d" and "Reader%dDes" stand for.
inline constexpr int kFirstReader = 1, kLastReader = 9;

// The table's entry for a key as written in the file (without regard to
// case; "Reader3" finds "Reader%d"); null for a key the door never reads.
const DoorSetting* FindDoorSetting(std::string_view key);

// VELQUIN.INI in the module directory, as the door finds it (the name
// without regard to case).
std::string DoorSettingsPath(const BoardConfig& config);

// The text of a VELQUIN.INI: a heading, then each key of the table with its
// comment above it and the value given in values (by key, "Reader1" for the
// first reader), else its start value; a key with neither stands there as
// a comment, an example to fill in.
std::string DoorSettingsText(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace board
