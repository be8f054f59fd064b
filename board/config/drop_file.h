// Drop files a BBS leaves for its doors: DOOR32.SYS and DOOR.SYS.
#pragma once

#include <cstdint>
#include <string>

namespace board {

struct DropInfo {
  std::string name;
  int node = 1;
  uint32_t speed = 0;     // 0: local
  int minutesLeft = 0;
  bool ansi = false;
  int screenLines = 24;
  uint16_t level = 0;     // the caller's security level on the BBS
};

// Which of a drop file's names is the caller's: his real name (the alias
// only when the real name is empty), or his alias (the real name only when
// the file gives no alias), for boards that run on aliases.
enum class DropName { kRealName, kAlias };

// Reads a drop file; its form is told by its name (DOOR32.SYS or DOOR.SYS,
// without regard to case). A DOOR.SYS may end after its 20th line, as some
// BBSes write it: the lines it leaves out take their defaults. On failure
// returns false and sets error to one line naming the file and the line.
bool ReadDropFile(const std::string& path, DropInfo& info, std::string& error,
                  DropName name = DropName::kRealName);

}  // namespace board
