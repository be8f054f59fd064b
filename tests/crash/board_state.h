// What the board's files hold at one moment, read with the board's own
// readers, and the comparison of the state after a kill with the state
// before it: every message still there and unchanged, only the messages
// the killed work was posting added (each once), the user file whole with
// the killed caller's record as it was, his last-read pointers old or new,
// and the activity log whole records, only ever appended to.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/crash/crash_board.h"

namespace crash {

struct StoredMessage {
  std::string subject;
  uint32_t crc = 0;      // of sender, receiver, subject and text
  uint32_t bodyCrc = 0;  // of the text after its first line (a reply's first line names it)
};

struct BoardState {
  std::map<int, std::map<uint32_t, StoredMessage>> areas;  // area -> number -> message
  std::string users;              // users.dat
  std::vector<uint32_t> pointers; // the trial caller's, by area
  std::string activity;           // VELQUIN.DAT
  std::string error;              // what the readers could not read
};

BoardState TakeState(const CrashBoard& board);

// What a kill may have changed besides leaving everything as it was.
struct MayChange {
  std::map<int, std::set<std::string>> subjects;  // messages that may have been posted, by area
  bool packetPointers = false;  // the packet areas' pointers may stand at their last message
  bool callsEnded = false;      // the calls ran to their end: their callers' records may be new
};

struct Findings {
  std::vector<std::string> faults;
  int lost = 0;     // messages posted before the kill that are gone, or replies never posted
  int doubled = 0;  // messages there twice

  bool Consistent() const { return faults.empty(); }
  void Fault(const std::string& fault) { faults.push_back(fault); }
};

// Everything: messages, users, pointers and the activity log.
void CompareStates(const BoardState& before, const BoardState& after, const MayChange& may,
                   Findings& findings);
// Only the messages: none lost or changed, each new one allowed and there once.
void CompareMessages(const BoardState& before, const BoardState& after, const MayChange& may,
                     Findings& findings);

// Each of subjects must stand in area (a reply packet uploaded again posts
// what the killed upload had not).
void CheckAllPosted(const BoardState& state, int area, const std::vector<std::string>& subjects,
                    Findings& findings);

// Each of subjects that stands in area has the text of a reply posted whole:
// after its first line, the text whose crc is wholeBodyCrc.
void CheckPostedWhole(const BoardState& state, int area, const std::vector<std::string>& subjects,
                      uint32_t wholeBodyCrc, Findings& findings);

}  // namespace crash
