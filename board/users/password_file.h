// The callers' passwords: a text file of their own (board.cfg `passwords`,
// passwords.dat beside users.dat by default), one line a caller:
//
//   NAME <tab> HASH
//
// NAME as the user file keeps it (matched without regard to case), HASH as
// password_hash.h makes it. The file holds no password in the clear, and
// only the board's user may read it: it is made with mode 0600, and every
// change writes it anew with that mode.
//
// A change reads the file, writes the whole new file beside it and renames
// it over the old one, so a reader finds the old file or the new one, never
// half of one, and needs no lock. Changes are made one at a time under a
// write lock on the file itself (an open-file-description lock, retried
// through the waiter); one that finds the file renamed under it by the
// change before takes the lock again on the file that is there now.
//
// Run by root (the sysop's tools), a change keeps the file owned by whoever
// owned it, and a new file is given to the owner of its directory, so that
// the board's user can still read what root wrote.
#pragma once

#include <string>
#include <string_view>

#include "board/users/password_hash.h"

namespace board {

// One caller's line: his name as the file keeps it, and his hash.
struct StoredPassword {
  std::string name;
  std::string hash;
};

class PasswordFile {
 public:
  explicit PasswordFile(std::string path);

  // The line of name; found is false when name has none (a missing file
  // holds none). An error when the file cannot be read or a line of it is
  // no NAME <tab> HASH.
  [[nodiscard]] jam::Status Find(std::string_view name, StoredPassword& stored, bool& found) const;

  // Stores hash for name, in place of the one stored.
  [[nodiscard]] jam::Status Set(std::string_view name, const std::string& hash);

  // Stores hash for a name that has none yet; taken is true (and nothing is
  // written) when another change gave it one first.
  [[nodiscard]] jam::Status Add(std::string_view name, const std::string& hash, bool& taken);

  const std::string& Path() const { return path_; }

 private:
  [[nodiscard]] jam::Status Change(std::string_view name, const std::string& hash, bool replace,
                              bool& taken);
  std::string path_;
};

}  // namespace board
