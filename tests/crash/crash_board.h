// The scratch board the crash trials run on, made by the board program
// itself (velquin-board init, users add) and filled with the board's own
// JAM writer:
//
//   area 1 GENERAL    where the trials' reply packets post (not in the
//                     trial caller's packets, so his packets stay the same)
//   area 2 SYSOPS     init's sysops' area
//   areas 3-12        PACK1..PACK10, 99 messages of about 8 KB each: the
//                     trial caller's packet of 990 messages
//   area 13 OTHERS    what `msgbase post` of the other nodes posts
//   area 14 POSTS     what the killed `msgbase post` posts
//   area 15 FULL      a base of its own directory, full/, where the fault
//                     trials fill the disk under a posting
//
// and an activity log of 50,000 records, so the viewer takes a while.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "board/config/board_config.h"

namespace crash {

inline constexpr int kReplyArea = 1;
inline constexpr int kFirstPacketArea = 3;
inline constexpr int kLastPacketArea = 12;
inline constexpr int kOthersArea = 13;
inline constexpr int kPostArea = 14;
inline constexpr int kFullArea = 15;
inline constexpr const char* kFullDirectory = "full/";  // of the board: area 15's base alone
inline constexpr uint32_t kPacketAreaMessages = 99;

inline constexpr const char* kTrialCaller = "Crash Caller";   // node 1: the calls killed
inline constexpr const char* kNextCaller = "Next Caller";     // node 3: the next caller elsewhere
inline constexpr const char* kBuildingCaller = "Other Caller"; // node 2: builds packets meanwhile
inline constexpr const char* kLogReader = "Log Reader";       // node 4: views the log meanwhile
inline constexpr int kTrialNode = 1;
inline constexpr int kNextNode = 3;
inline constexpr int kBuildingNode = 2;
inline constexpr int kLogNode = 4;

inline constexpr const char* kPacketId = "CRASH";

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start);

// A program run to its end, or killed.
struct ProgramRun {
  int status = -1;      // exit status; 128 + signal when a signal ended it
  std::string out, err;
  double ms = 0;        // how long it ran
};

// Runs argv to its end with stdout and stderr captured. When killAfterUs is
// 0 or more, SIGKILL ends it that many microseconds after it started (if it
// still runs).
ProgramRun RunProgram(const std::vector<std::string>& argv, long killAfterUs = -1);

class CrashBoard {
 public:
  // Makes the board in directory (which must not exist yet); exits the
  // program with a message when a step fails.
  explicit CrashBoard(const std::string& directory);

  const std::string& Dir() const { return dir_; }  // ends with "/"
  std::string ConfigPath() const { return dir_ + "board.cfg"; }
  std::string UploadDir() const { return dir_ + "upload/"; }
  const board::BoardConfig& Config() const { return config_; }
  uint16_t UserNumber(const std::string& name) const;

  // velquin-board with these words after the program's name.
  ProgramRun Board(const std::vector<std::string>& words, long killAfterUs = -1) const;
  // The command of a local call in plain mode.
  std::vector<std::string> LocalCall(const std::string& name, int node) const;
  // The command of a remote call from a BBS at 38400, plain, by DOOR32.SYS,
  // that gives the caller minutes.
  std::vector<std::string> RemoteCall(const std::string& name, int node, int minutes = 60) const;

  // Sets the trial caller's last-read pointer of every packet area to a
  // random value below the area's last message; returns them by area.
  std::vector<uint32_t> ScatterPointers(unsigned& seed) const;

  // A reply packet (zip of CRASH.MSG) of count replies to area, each with
  // a subject of its own: "<tag> r<i>". Returns its path and the subjects.
  std::string MakeReplyPacket(const std::string& tag, int count, std::vector<std::string>& subjects,
                              int area = kReplyArea) const;

  void Write(const std::string& relativePath, const std::string& bytes) const;

 private:
  void Fail(const std::string& what) const;
  void AddAreas() const;
  void AddUsers();
  void FillPacketAreas() const;
  void FillActivityLog() const;

  std::string dir_;
  board::BoardConfig config_;
  std::vector<std::pair<std::string, uint16_t>> users_;
};

// The trials' scratch directory: keep when given, else a new
// /tmp/velquin-<what>-XXXXXX; its tmp/ becomes TMPDIR, where what the
// board's programs leave is looked for, and a write to a closed pipe is an
// error, not the end of the trials. Empty when it cannot be made.
std::string MakeScratchRoot(const std::string& keep, const std::string& what);

}  // namespace crash
