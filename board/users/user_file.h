// The board's user file: one fixed record per caller, found by name.
//
// Each record is the caller's UserRecord as the door sees it; the record's
// position (from 1) is the caller's user number. A call reads and writes
// only its own record, under a lock on that record, so calls on other nodes
// never lose each other's changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"

namespace board {

struct NewUserDefaults {
  uint16_t accessLevel = 10;
  uint32_t accessFlags = 0;
  bool ansi = true;
  uint16_t screenLines = 24;
  std::array<uint8_t, sizeof(UserRecord::combinedBoards)> selectedAreas{};  // combinedBoards
  uint16_t privateMailKey = 0;  // none
};

// True when a record's name is name, without regard to case.
bool SameUserName(std::string_view recordName, std::string_view name);

class UserFile {
 public:
  explicit UserFile(std::string path);

  // Finds the caller by name (without regard to case) or appends a new
  // record made from the defaults. False with error set when the file is
  // damaged or cannot be written.
  bool FindOrCreate(const std::string& name, const NewUserDefaults& defaults, UserRecord& user,
                    uint16_t& userNumber, std::string& error);
  // The same; created tells whether the record was made now.
  bool FindOrCreate(const std::string& name, const NewUserDefaults& defaults, UserRecord& user,
                    uint16_t& userNumber, bool& created, std::string& error);

  // Appends a new record made from the defaults; false with error set when
  // the name is taken already.
  bool Add(const std::string& name, const NewUserDefaults& defaults, UserRecord& user,
           uint16_t& userNumber, std::string& error);

  // Finds a caller by name; found is false when there is none.
  bool Find(const std::string& name, UserRecord& user, uint16_t& userNumber, bool& found,
            std::string& error);

  // How many records the file holds (a missing file none); false with
  // error set when its size says it is damaged.
  bool CountRecords(long& count, std::string& error);

  // Every record, in the order of their numbers (a missing file has none).
  bool LoadAll(std::vector<UserRecord>& users, std::string& error);

  // Reads a record, lets change alter it and writes it back, all under the
  // record's lock, so no store of another node falls in between. Nothing is
  // written when change returns false (with error set).
  bool Update(uint16_t userNumber, const std::function<bool(UserRecord&, std::string&)>& change,
              std::string& error);

  // Writes the caller's record back in place, leaving all others untouched.
  bool Store(uint16_t userNumber, const UserRecord& user, std::string& error);

  // Reads a record by number (for the sysop's tools and tests).
  bool Load(uint16_t userNumber, UserRecord& user, std::string& error);

 private:
  enum class IfFound { kTake, kRefuse };
  bool FindOrAppend(const std::string& name, const NewUserDefaults* defaults, IfFound ifFound,
                    UserRecord& user, uint16_t& userNumber, bool& found, std::string& error);
  std::string path_;
};

}  // namespace board
