// Placeholder: replaced by the user file's own work.
#include "board/user_file.h"

namespace board {
UserFile::UserFile(std::string path) : path_(std::move(path)) {}
// Returns false with error set and leaves both the record and the user number untouched, so a
// caller must test the result before using either.
bool UserFile::FindOrCreate(const std::string&, const NewUserDefaults&, UserRecord&, uint16_t&,
                            std::string& error) { error = "not yet"; return false; }
bool UserFile::Store(uint16_t, const UserRecord&, std::string& error) { error = "not yet"; return false; }
bool UserFile::Load(uint16_t, UserRecord&, std::string& error) { error = "not yet"; return false; }
}  // namespace board
