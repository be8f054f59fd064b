// The board's own configuration: board.cfg in the board directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace board {

inline constexpr int kMaxAreas = 8192;
// The umask of a board that names none: the board's user and group keep
// every right, other users of the machine get none.
inline constexpr unsigned kDefaultUmask = 007;

struct AreaConfig {
  int number = 0;                // 1..8192
  std::string name;              // at most 30 characters
  uint8_t messageKind = 0;       // 0 the reply decides, 1 private, 2/3 public
  bool netmail = false;
  bool network = false;
  uint16_t accessLevel = 0;
  uint32_t accessFlags = 0;      // letters A..Z as bits 0..25
  uint16_t privateMailKey = 0;
  std::string qwkTag;            // at most 35 characters; may be empty
  std::string basePath;          // the JAM base's path stem, absolute
  // True (selected = all): every caller who was there before the board
  // first met the area has it selected at his next call, once; false
  // (new): only first-time callers start with it, as new_user_areas says.
  bool selectedForAll = false;
};

struct BoardConfig {
  std::string configFile;        // the file read, absolute
  std::string boardDirectory;    // absolute, ends with "/"
  std::string boardName;         // at most 35 characters
  std::string sysopName;         // at most 35 characters
  std::string systemDirectory;   // absolute, ends with "/"
  std::string moduleDirectory;   // absolute, ends with "/"; at most 52 characters
  // The board's own copy of the door, absolute, when board.cfg names one
  // (module_file, taken from the module directory); empty: the board runs
  // the installed door, which a package upgrade replaces.
  std::string moduleFile;
  std::string nodeDirectory;     // absolute pattern with "%d" for the node, ends with "/"
  std::string displayDirectory;  // absolute, ends with "/"
  std::string userFile;          // absolute
  std::string logFile;           // absolute; the board's log
  std::string passwordFile;      // absolute; the callers' password hashes (--login)
  std::string networkAddress;    // e.g. "2:280/464", for MSGIDs of network areas
  // The sequencer directory that MSGID serials are taken from, shared with
  // the other FidoNet programs of the machine (absolute, ends with "/");
  // empty: the board keeps its own serials in msgserial.dat.
  std::string seqDirectory;
  bool fidonet = false;          // network areas' messages get a tear line, an origin and CHRS
  bool utf8 = false;             // CP437 sent as UTF-8
  int minutesPerCall = 60;       // for --local calls
  int programSeconds = 600;      // an outside program still running after this is ended
  uint16_t newUserLevel = 10;
  uint32_t newUserFlags = 0;
  bool newUserAreas = true;      // a first-time caller starts with every area he may read selected
  uint16_t sysopLevel = 255;     // the level of the caller named sysopName, at least
  bool dropFileLevel = true;     // a drop file's security level is the caller's level
  bool dropFileAlias = false;    // a drop file's alias, when it gives one, is the caller's name
  uint16_t sysopArea = 0;
  bool dateDayFirst = false;
  bool hideSysopActivity = false;
  bool signUp = false;           // --login: a caller of a name the board does not know may sign up
  int loginSeconds = 60;         // --login: how long each prompt of the login waits for its answer
  unsigned umask = kDefaultUmask;  // 0 to 0777: the rights the board's files are made without
  std::vector<AreaConfig> areas; // in the order of the file
};

// Reads the board's config file. On failure returns false and sets error to
// one line that names the file, the line and the setting. On a board in
// UTF-8 the names (of the board, the sysop and the areas, and the tags) are
// taken as UTF-8 and kept as CP437, the form callers and packets see.
bool LoadBoardConfig(const std::string& path, BoardConfig& config, std::string& error);

// Access flags as board.cfg writes them: letters A to Z (in either case)
// for bits 0 to 25. False for any other character.
bool ParseFlagLetters(std::string_view letters, uint32_t& flags);
// The letters of flags, in order; "" for none.
std::string FlagLetters(uint32_t flags);

// An octal number as umask and chmod write it, three digits at least: "007".
std::string OctalText(unsigned value);

// An area by its number, or by its QWK tag without regard to case; null
// when there is none.
const AreaConfig* FindArea(const BoardConfig& config, std::string_view numberOrTag);

// The node's start-up directory (nodeDirectory with the node number).
std::string NodeDirectory(const BoardConfig& config, int node);

}  // namespace board
