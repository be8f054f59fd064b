// The board's user file: one fixed record per caller, found by name.
//
// Each record is the caller's UserRecord as the door sees it; the record's
// position (from 1) is the caller's user number. A call reads and writes
// only its own record, under a lock on that record, so calls on other nodes
// never lose each other's changes.
#pragma once

#include <cstdint>
#include <string>

#include "host/records.h"

namespace board {

struct NewUserDefaults {
  uint16_t accessLevel = 10;
  uint32_t accessFlags = 0;
  bool ansi = true;
  uint16_t screenLines = 24;
};

class UserFile {
 public:
  explicit UserFile(std::string path);

  // Finds the caller by name (without regard to case) or appends a new
  // record made from the defaults. False with error set when the file is
  // damaged or cannot be written.
  bool FindOrCreate(const std::string& name, const NewUserDefaults& defaults, UserRecord& user,
                    uint16_t& userNumber, std::string& error);

  // Writes the caller's record back in place, leaving all others untouched.
  bool Store(uint16_t userNumber, const UserRecord& user, std::string& error);

  // Reads a record by number (for the sysop's tools and tests).
  bool Load(uint16_t userNumber, UserRecord& user, std::string& error);

 private:
  std::string path_;
};

}  // namespace board
