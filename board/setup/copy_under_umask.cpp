/*
 * Copies the bytes first and then sets the mode outright, so a file that was replaced does not
 * keep its old rights.
 */
#include "board/setup/copy_under_umask.h"

#include <filesystem>
#include <system_error>

#include "board/config/umask.h"

namespace board {

namespace fs = std::filesystem;

jam::Status CopyUnderUmask(const std::string& from, const std::string& to) {
  std::error_code failure;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, failure);
  if (!failure) {
    // Only the nine permission bits are taken, without set-id or sticky bits: 0755 under umask 027
    // gives 0750.
    const fs::perms source = fs::status(from, failure).permissions() & fs::perms::all;
    if (!failure)
      fs::permissions(to, source & ~static_cast<fs::perms>(CurrentUmask()), fs::perm_options::replace,
                      failure);
  }
  if (failure) return jam::Status::Error(from + ": cannot copy to " + to + " (" + failure.message() + ")");
  return {};
}

}  // namespace board
