#include "board/setup/door_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "board/dos/file_kinds.h"
#include "board/setup/installed_files.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when the comparison is done with it.
struct OwnedFd {
  int fd;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to size bytes, as many as the file still holds.
ssize_t ReadUpTo(int fd, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t step = ::read(fd, buffer + got, size - got);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return -1;
    if (step == 0) break;
    got += static_cast<size_t>(step);
  }
  return static_cast<ssize_t>(got);
}

enum class Comparison { kSame, kDiffer, kUnreadable };

// The two files byte by byte: a copy of the same size built another day is
// still another door.
Comparison CompareBytes(const std::string& one, const std::string& other) {
  OwnedFd a{::open(one.c_str(), O_RDONLY | O_CLOEXEC)};
  OwnedFd b{::open(other.c_str(), O_RDONLY | O_CLOEXEC)};
  if (a.fd < 0 || b.fd < 0) return Comparison::kUnreadable;
  static constexpr size_t kChunk = 64 * 1024;
  std::string left(kChunk, '\0'), right(kChunk, '\0');
  for (;;) {
    ssize_t gotLeft = ReadUpTo(a.fd, left.data(), kChunk);
    ssize_t gotRight = ReadUpTo(b.fd, right.data(), kChunk);
    if (gotLeft < 0 || gotRight < 0) return Comparison::kUnreadable;
    if (gotLeft != gotRight || left.compare(0, static_cast<size_t>(gotLeft), right, 0,
                                            static_cast<size_t>(gotRight)) != 0)
      return Comparison::kDiffer;
    if (gotLeft == 0) return Comparison::kSame;
  }
}

// True when both paths lead to one file (a link to the installed door is
// the installed door: upgrades reach it).
bool SameFile(const std::string& one, const std::string& other) {
  struct stat a {}, b {};
  return ::stat(one.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The key that names a file in board.cfg: its path from the module
// directory where it lies there.
std::string ModuleFileKey(const std::string& path, const BoardConfig& config) {
  const std::string& directory = config.moduleDirectory;
  return "module_file = " + (path.starts_with(directory) ? path.substr(directory.size()) : path);
}

}  // namespace

DoorModule ChooseDoorModule(const BoardConfig& config, const std::string& installedModule,
                            const std::string& notFound) {
  DoorModule module;
  module.installed = installedModule;
  module.notFound = installedModule.empty() ? notFound : "";
  const std::string leftOver = config.moduleDirectory + kLeftOverModuleName;
  std::error_code failure;
  if (!config.moduleFile.empty()) {
    module.source = ModuleSource::kOwn;
    module.path = config.moduleFile;
  } else if (fs::exists(fs::symlink_status(leftOver, failure))) {
    module.source = ModuleSource::kLeftOver;
    module.path = leftOver;
  } else {
    module.source = ModuleSource::kInstalled;
    module.path = installedModule;
  }
  return module;
}

DoorModule ChooseDoorModule(const BoardConfig& config) {
  std::string installed, error;
  if (!FindInstalledModule(installed, error)) return ChooseDoorModule(config, "", error);
  return ChooseDoorModule(config, installed, "");
}

bool ModuleReadable(const DoorModule& module) { return !module.path.empty() && IsReadableFile(module.path); }

std::string DoorModuleReport(const DoorModule& module, const BoardConfig& config) {
  if (module.path.empty()) return "";  // no door at all: a fault of check's
  const std::string line = "door module: " + module.path;
  if (module.source == ModuleSource::kInstalled) return line + ", the installed door\n";
  if (!module.installed.empty() && SameFile(module.path, module.installed))
    return line + ", a link to the installed door " + module.installed + "\n";
  const bool own = module.source == ModuleSource::kOwn;
  const std::string report =
      line + (own ? ", the board's own copy (module_file in board.cfg)\n"
                  : ", a copy an earlier init put into the module directory\n");
  if (!ModuleReadable(module)) return report;  // a fault of check's
  const Comparison comparison =
      module.installed.empty() ? Comparison::kUnreadable : CompareBytes(module.path, module.installed);
  std::string how;
  switch (comparison) {
    case Comparison::kSame: how = "the same bytes as the installed door " + module.installed; break;
    case Comparison::kDiffer: how = "its bytes differ from the installed door " + module.installed; break;
    case Comparison::kUnreadable:
      if (!module.installed.empty())
        how = "it could not be compared with the installed door " + module.installed;
      break;
  }
  if (own) {
    // A copy of the board's own is what the sysop asked for: a warning only
    // when it may not be the door installed now.
    if (how.empty() || comparison == Comparison::kSame) return report;
    return report + "warning: " + module.path + ": the board's own copy of the door: " + how +
           "; package upgrades do not reach this board. To run the installed door, take '" +
           ModuleFileKey(module.path, config) + "' out of " + config.configFile + "\n";
  }
  // A copy left by an earlier init: the board runs it today, and the next
  // upgrade will pass it by, whatever it holds now.
  return report + "warning: " + module.path + ": the board runs this copy, not the installed door" +
         (how.empty() ? "" : " (" + how + ")") +
         "; package upgrades do not reach it. To run the installed door: rm " + module.path +
         "; to keep this copy, name it in [board] of " + config.configFile + ": " +
         ModuleFileKey(module.path, config) + "\n";
}

}  // namespace board
