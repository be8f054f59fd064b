// DOOR32.SYS and DOOR.SYS: the caller a BBS hands to the board.
#include "board/config/drop_file.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <vector>

#include "board/dos/dos_names.h"
#include "board/dos/whole_file.h"

namespace board {

namespace {

// A remote line that names no speed still is a remote call: the board never
// reports it as local (speed 0), which would give the caller the local
// console's rights.
constexpr uint32_t kRemoteSpeedUnknown = 115200;
constexpr int kDefaultScreenLines = 24;

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The lines of one drop file, and the message of its first fault.
struct DropLines {
  std::string fileName;
  std::vector<std::string> lines;
  std::string error;

  bool Fail(int line, const std::string& what) {
    error = fileName + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  std::string_view Line(int number) const { return Trim(lines[static_cast<size_t>(number - 1)]); }
  // A name line without its line end (a CR) and the blanks around the name;
  // any control byte stays, for the user file to refuse.
  std::string_view NameLine(int number) const {
    std::string_view text = lines[static_cast<size_t>(number - 1)];
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }

  bool Number(int line, const char* what, long low, long high, long& out) {
    std::string_view text = Line(line);
    long number = 0;
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || fault != std::errc() || end != text.data() + text.size())
      return Fail(line, std::string(what) + " is not a number: \"" + std::string(text) + "\"");
    if (number < low || number > high)
      return Fail(line, std::string(what) + " must be from " + std::to_string(low) + " to " +
                            std::to_string(high));
    out = number;
    return true;
  }
  bool HasLines(size_t needed) {
    if (lines.size() >= needed) return true;
    return Fail(static_cast<int>(lines.size()) + 1,
                "too few lines (" + std::to_string(needed) + " needed, " +
                    std::to_string(lines.size()) + " found)");
  }
};

bool ReadLines(const std::string& path, DropLines& drop) {
  std::string bytes, error;
  if (!ReadWholeFile(path, bytes, error)) {
    drop.error = error;
    return false;
  }
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) drop.lines.push_back(line);
  return true;
}

// The caller's name from the line of his real name and the line of his
// alias (0: the file has none), the one asked for first; false (error set)
// when both are empty.
bool CallerName(DropLines& drop, int realLine, int aliasLine, DropName wanted, DropInfo& info) {
  auto nameOn = [&](int line) {
    return line > 0 && static_cast<size_t>(line) <= drop.lines.size() ? drop.NameLine(line)
                                                                       : std::string_view();
  };
  std::string_view name = wanted == DropName::kAlias ? nameOn(aliasLine) : nameOn(realLine);
  if (name.empty()) name = wanted == DropName::kAlias ? nameOn(realLine) : nameOn(aliasLine);
  if (name.empty()) return drop.Fail(realLine, "the caller's name is empty");
  info.name = std::string(name);
  return true;
}

// DOOR32.SYS: 1 comm type (0 local, 1 serial, 2 telnet), 2 handle, 3 baud,
// 4 BBS id, 5 user record, 6 real name, 7 alias, 8 level, 9 minutes left,
// 10 emulation (0 ASCII, 1 ANSI, higher ones understand ANSI too), 11 node.
bool ReadDoor32(DropLines& drop, DropName wanted, DropInfo& info) {
  if (!drop.HasLines(11)) return false;
  long commType = 0, baud = 0, level = 0, minutes = 0, emulation = 0, node = 0;
  if (!drop.Number(1, "the comm type", 0, 2, commType) ||
      !drop.Number(3, "the baud rate", 0, 0xFFFFFFFFL, baud) ||
      !drop.Number(8, "the security level", 0, 65535, level) ||
      !drop.Number(9, "the minutes left", 0, 0x7FFFFFFFL, minutes) ||
      !drop.Number(10, "the emulation", 0, 255, emulation) ||
      !drop.Number(11, "the node", 0, 65535, node) || !CallerName(drop, 6, 7, wanted, info))
    return false;

  info.node = static_cast<int>(node);
  info.speed = commType == 0 ? 0 : (baud == 0 ? kRemoteSpeedUnknown : static_cast<uint32_t>(baud));
  info.minutesLeft = static_cast<int>(minutes);
  info.ansi = emulation != 0;
  info.screenLines = kDefaultScreenLines;
  info.level = static_cast<uint16_t>(level);
  return true;
}

// DOOR.SYS: 1 port ("COM0:" local), 2 baud, 4 node, 10 name, 15 security
// level, 19 minutes left, 20 graphics ("GR" ANSI), 21 page length, 36
// alias (read only on a board that takes aliases); the other lines of its
// 52 are not needed here. The first 20 lines must be there; a file that ends after them has
// the default page length and no alias.
constexpr int kDoorSysLinesNeeded = 20;
constexpr int kDoorSysPageLength = 21;
constexpr int kDoorSysAlias = 36;

bool ReadDoorSys(DropLines& drop, DropName wanted, DropInfo& info) {
  if (!drop.HasLines(kDoorSysLinesNeeded)) return false;
  std::string port = UpperCase(drop.Line(1));
  if (port.rfind("COM", 0) != 0) return drop.Fail(1, "the port is not COMn: \"" + port + "\"");
  bool local = port == "COM0:" || port == "COM0";
  long baud = 0, node = 0, level = 0, minutes = 0, pageLength = 0;
  if (!drop.Number(2, "the baud rate", 0, 0xFFFFFFFFL, baud) ||
      !drop.Number(4, "the node", 0, 65535, node) ||
      !drop.Number(15, "the security level", 0, 65535, level) ||
      !drop.Number(19, "the minutes left", 0, 0x7FFFFFFFL, minutes) ||
      (drop.lines.size() >= kDoorSysPageLength &&
       !drop.Number(kDoorSysPageLength, "the page length", 0, 255, pageLength)) ||
      !CallerName(drop, 10, wanted == DropName::kAlias ? kDoorSysAlias : 0, wanted, info))
    return false;

  info.node = static_cast<int>(node);
  info.speed = local ? 0 : (baud == 0 ? kRemoteSpeedUnknown : static_cast<uint32_t>(baud));
  info.minutesLeft = static_cast<int>(minutes);
  info.ansi = UpperCase(drop.Line(20)) == "GR";
  info.screenLines = pageLength == 0 ? kDefaultScreenLines : static_cast<int>(pageLength);
  info.level = static_cast<uint16_t>(level);
  return true;
}

}  // namespace

bool ReadDropFile(const std::string& path, DropInfo& info, std::string& error, DropName name) {
  DropLines drop;
  drop.fileName = path;
  size_t slash = path.find_last_of("/\\");
  std::string form = UpperCase(slash == std::string::npos ? path : path.substr(slash + 1));
  bool door32 = form == "DOOR32.SYS";
  if (!door32 && form != "DOOR.SYS") {
    drop.Fail(0, "not a drop file the board reads (DOOR32.SYS or DOOR.SYS)");
    error = drop.error;
    return false;
  }
  DropInfo read;
  bool ok = ReadLines(path, drop) && (door32 ? ReadDoor32(drop, name, read) : ReadDoorSys(drop, name, read));
  if (!ok) {
    error = drop.error;
    return false;
  }
  info = read;
  return true;
}

}  // namespace board
