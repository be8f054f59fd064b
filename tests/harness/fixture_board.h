// Builds a small board in a temporary directory, as a test describes it:
// board.cfg, VELQUIN.INI keys, areas with JAM bases and messages, users,
// PROTOCOL.PRO. The directory is removed when the fixture goes.
//
// Layout under Dir(): board.cfg, system/, module/ (VELQUIN.INI), node1/
// (the start-up directory of node 1; node N is nodeN/), display/,
// msgbase/<tag or areaN>.*, users.dat, board.log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/config/board_config.h"
#include "board/jam/jam_reader.h"
#include "host/records.h"
#include "host/activity_record.h"

namespace harness {

struct AreaSpec {
  int number = 1;
  std::string name = "General";
  std::string qwkTag = "GENERAL";
  uint8_t messageKind = 0;
  bool netmail = false;
  bool network = false;
  uint16_t accessLevel = 0;
  uint32_t accessFlags = 0;
  uint16_t privateMailKey = 0;
  bool selectedForAll = false;  // selected = all
};

struct MessageSpec {
  std::string from = "Sysop Name";
  std::string to = "All";
  std::string subject = "Hello";
  std::string text = "Hello\r\n";   // CR LF line ends, as the door sees them
  bool isPrivate = false;
  uint32_t replyTo = 0;  // ForeignMessage only: the message of the area it answers
};

class FixtureBoard {
 public:
  FixtureBoard();
  ~FixtureBoard();
  FixtureBoard(const FixtureBoard&) = delete;
  FixtureBoard& operator=(const FixtureBoard&) = delete;

  // Directories end with "/".
  const std::string& Dir() const { return dir_; }
  std::string ModuleDir() const { return dir_ + "module/"; }
  std::string SystemDir() const { return dir_ + "system/"; }
  std::string NodeDir(int node = 1) const { return dir_ + "node" + std::to_string(node) + "/"; }
  std::string ConfigPath() const { return dir_ + "board.cfg"; }

  // A key of VELQUIN.INI (the file is made empty at start).
  FixtureBoard& Ini(const std::string& key, const std::string& value);
  // Removes VELQUIN.INI.
  FixtureBoard& NoIni();
  // An area; its JAM base is msgbase/area<N>.
  FixtureBoard& Area(const AreaSpec& area);
  // Posts a message into an area added before; returns its number.
  long Message(int area, const MessageSpec& message);
  // Adds a message as another JAM program may: straight into the area's
  // base, its fields as given and its private bit only as isPrivate says.
  long ForeignMessage(int area, const MessageSpec& message);
  // How many messages an area's base holds.
  size_t MessageCount(int area);
  // A board.cfg setting of the [board] section (written at Config()).
  FixtureBoard& Setting(const std::string& key, const std::string& value);

  // Writes board.cfg and reads it back, as the board program would.
  const board::BoardConfig& Config();

  // Reads a file below Dir() whole (binary); empty when missing.
  std::string ReadFile(const std::string& relativePath) const;
  void WriteFile(const std::string& relativePath, const std::string& bytes) const;
  bool Exists(const std::string& relativePath) const;
  // The whole records of the door's activity log, module/VELQUIN.DAT.
  std::vector<ActivityRecord> ActivityLog() const;
  // A caller's record in users.dat (a test failure when there is none).
  UserRecord StoredUser(uint16_t number) const;
  // Message number of an area's base, as the board's reader reads it (a
  // test failure when it is not there).
  board::jam::Message StoredMessage(int area, uint32_t number) const;
  // Puts this build's door module into ModuleDir() as velquin.so, where
  // init put it before boards ran the installed door: a board.cfg that
  // names no module_file runs that copy. A board without it runs the
  // installed door, which for the build tree's program is this build's too.
  void InstallModule() const;

 private:
  std::string dir_;
  std::map<std::string, std::string> settings_;
  std::vector<AreaSpec> areas_;
  board::BoardConfig config_;
  bool configLoaded_ = false;
  void WriteConfigFile();
};

// Whether a caller's record has an area selected: its bit in combinedBoards.
inline bool AreaSelected(const UserRecord& user, int area) {
  return (user.combinedBoards[(area - 1) / 8] >> ((area - 1) % 8)) & 1;
}

// The DOOR32.SYS a BBS writes for a telnet caller at 38400 with this name,
// security level and alias, on this node.
std::string Door32Sys(const std::string& name, int level = 10, int node = 1,
                      const std::string& alias = "Demo");

}  // namespace harness
