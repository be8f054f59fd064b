#include "board/config/umask.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <string>

namespace board {

void ApplyUmask(unsigned mask) { ::umask(static_cast<mode_t>(mask & 0777)); }

unsigned CurrentUmask() {
  // The kernel shows it in /proc; reading it there leaves the process's
  // umask as it is for any thread that creates a file meanwhile.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) != 0) continue;
    const size_t digits = line.find_first_not_of(" \t", 6);
    unsigned mask = 0;
    if (digits != std::string::npos &&
        std::from_chars(line.data() + digits, line.data() + line.size(), mask, 8).ec == std::errc())
      return mask & 0777;
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool MaskFileMode(const std::string& path) {
  struct stat info {};
  if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return false;
  const mode_t masked = info.st_mode & 0777 & ~static_cast<mode_t>(CurrentUmask());
  // A link put in the file's place meanwhile is refused, never followed.
  return masked == (info.st_mode & 07777) ||
         ::fchmodat(AT_FDCWD, path.c_str(), masked, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string UmaskWarning(const BoardConfig& config) {
  if ((config.umask & 007) == 007) return "";
  return config.configFile + " umask: " + OctalText(config.umask) +
         " leaves the board's files and directories open to every user of this machine, private "
         "mail among them; 007 keeps them to the board's user and group";
}

}  // namespace board
