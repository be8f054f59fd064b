#include "board/call/check_command.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/call/module_loader.h"
#include "board/config/board_config.h"
#include "board/config/command_usage.h"
#include "board/config/umask.h"
#include "board/setup/door_module.h"
#include "board/setup/area_reach.h"
#include "board/setup/fidonet_sequencer.h"
#include "board/setup/service_user.h"
#include "board/setup/setup_checks.h"
#include "board/wait/waiter.h"

namespace board {

namespace {

constexpr const char* kUsage = "usage: velquin-board check BOARD.CFG [--as USER]";

// What a check prints, and its exit status.
struct CheckReport {
  std::string text;
  int status = 0;
};

// The checks with this process's rights; forUser names whose they are in
// the last line when they are not the sysop's own.
CheckReport CheckBoard(const std::string& path, const std::string& forUser) {
  BoardConfig config;
  std::string error;
  if (!LoadBoardConfig(path, config, error)) return {error + "\n1 fault: the board cannot start a call\n", 1};
  ApplyUmask(config.umask);
  const DoorModule module = ChooseDoorModule(config);
  std::vector<SetupFault> faults = CheckSetup(config, module);
  // A module the board can read is loaded as a call loads it.
  LoadedModule loaded;
  if (ModuleReadable(module) && !LoadModule(module.path, loaded, error))
    faults.push_back({module.path, error});
  UnloadModule(loaded);

  CheckReport report;
  report.text += DoorModuleReport(module, config);
  for (const SetupFault& fault : faults) report.text += FaultLine(fault) + "\n";
  // The sysop may mean it: a warning, never a fault.
  if (std::string warning = UmaskWarning(config); !warning.empty())
    report.text += "warning: " + warning + "\n";
  for (const std::string& warning : SequencerWarnings(config)) report.text += "warning: " + warning + "\n";
  for (const std::string& warning : AreaReachWarnings(config)) report.text += "warning: " + warning + "\n";
  if (faults.empty())
    report.text += path + ": no faults" + (forUser.empty() ? "" : " for " + forUser) +
                   "; the board is ready for calls\n";
  else
    report.text += std::to_string(faults.size()) + (faults.size() == 1 ? " fault" : " faults") +
                   (forUser.empty() ? "" : " for " + forUser) + "\n";
  report.status = faults.empty() ? 0 : 1;
  return report;
}

// The checks in a child process that has taken on the user's rights alone,
// so that every file it cannot reach shows as it would to his calls; the
// child hands its report back through a pipe.
CheckReport CheckBoardAs(const std::string& path, const ServiceUser& user) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {std::string("cannot start the check: ") + std::strerror(errno) + "\n", 1};
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return {std::string("cannot start the check: ") + std::strerror(errno) + "\n", 1};
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    jam::Status became = BecomeUser(user);
    CheckReport report = became.ok() ? CheckBoard(path, user.name) : CheckReport{became.message() + "\n", 1};
    for (size_t written = 0; written < report.text.size();) {
      ssize_t step = ::write(pipeFds[1], report.text.data() + written, report.text.size() - written);
      if (step <= 0 && errno != EINTR) break;
      if (step > 0) written += static_cast<size_t>(step);
    }
    ::_exit(report.status);
  }
  ::close(pipeFds[1]);
  CheckReport report;
  char buffer[4096];
  for (;;) {
    if (CurrentWaiter().Fd(pipeFds[0], POLLIN, -1) != Woke::kReady) break;
    ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    report.text.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  report.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (!WIFEXITED(status)) report.text += "the check as " + user.name + " ended by signal " +
                                         std::to_string(WTERMSIG(status)) + "\n";
  return report;
}

// Root sees every file; on a board that is another user's, his calls do
// not. One line says so and how to see what they would meet. The board is
// whose its directory is, or, where that is root's, whose board.cfg is.
std::string OwnerNote(const std::string& path) {
  if (::geteuid() != 0) return "";
  uid_t ownerId = 0;
  for (const std::string& mine : {std::filesystem::absolute(path).parent_path().string(), path}) {
    struct stat info {};
    if (ownerId == 0 && ::stat(mine.c_str(), &info) == 0) ownerId = info.st_uid;
  }
  if (ownerId == 0) return "";
  const std::string owner = UserName(ownerId);
  return path + ": the board is " + owner + "'s, and root's rights hide what " + owner +
         "'s calls cannot reach; see it with velquin-board check " + path + " --as " + owner + "\n";
}

}  // namespace

const char* CheckUsage() { return kUsage; }

int RunCheckCommand(int argc, char** argv) {
  std::string path, as;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--as") {
      if (i + 1 >= argc || IsOptionLike(argv[i + 1])) return UsageError("check", "--as needs a user", kUsage);
      if (!as.empty()) return UsageError("check", "--as is given twice", kUsage);
      as = argv[++i];
    } else if (IsOptionLike(word)) {
      return UsageError("check", "unknown option: " + word, kUsage);
    } else if (path.empty()) {
      path = word;
    } else {
      return UsageError("check", "one board.cfg at a time, not also " + word, kUsage);
    }
  }
  if (path.empty()) return UsageError("check", "give the board's board.cfg", kUsage);
  CheckReport report;
  if (as.empty()) {
    report = CheckBoard(path, "");
    report.text = OwnerNote(path) + report.text;
  } else {
    ServiceUser user;
    if (jam::Status found = FindServiceUser(as, user); !found.ok()) {
      std::fprintf(stderr, "velquin-board check: %s\n", found.message().c_str());
      return 1;
    }
    if (::geteuid() != 0 && user.uid != ::geteuid()) {
      std::fprintf(stderr, "velquin-board check: only root can check with the rights of %s\n", user.name.c_str());
      return 1;
    }
    report = CheckBoardAs(path, user);
  }
  std::fputs(report.text.c_str(), stdout);
  return report.status;
}

}  // namespace board
