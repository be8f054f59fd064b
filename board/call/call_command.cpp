#include "board/call/call_command.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "board/call/call.h"
#include "board/call/module_loader.h"
#include "board/call/node_leftovers.h"
#include "board/call/node_lock.h"
#include "board/call/screen_fit.h"
#include "board/config/board_log.h"
#include "board/config/board_text.h"
#include "board/config/door_settings.h"
#include "board/config/drop_file.h"
#include "board/config/umask.h"
#include "board/setup/door_module.h"
#include "board/setup/setup_checks.h"
#include "board/users/caller_rights.h"
#include "board/users/user_file.h"
#include "board/wait/end_signals.h"

namespace board {

namespace {

// How long a telnet client is given to answer the board's options before
// the call starts: the window size and the terminal type shape its first
// screen. A client that speaks no telnet answers nothing.
constexpr int kTelnetNegotiationMs = 1500;

// The size of the terminal on stdin (a local call, ssh); 0 where there is none.
winsize TerminalSize() {
  winsize size{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0) size = winsize{};
  return size;
}

const char* ReasonText(EndReason reason) {
  switch (reason) {
    case EndReason::kReturned: return "the door returned";
    case EndReason::kSetupError: return "set-up error";
    case EndReason::kHangUp: return "the caller hung up";
    case EndReason::kTimeUp: return "the caller's time ran out";
    case EndReason::kLoggedOff: return "the caller logged off";
  }
  return "?";
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "velquin-board: %s\n", error.c_str());
  return static_cast<int>(EndReason::kSetupError);
}

}  // namespace

bool ParseCallArguments(const std::vector<std::string>& arguments, CallRequest& request,
                        std::string& error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size()) {
        error = word + " needs a value";
        return false;
      }
      into = arguments[++i];
      return true;
    };
    std::string number;
    if (word == "--local") {
      request.local = true;
    } else if (word == "--plain") {
      request.plain = true;
    } else if (word == "--telnet") {
      request.telnet = true;
    } else if (word == "--charset") {
      std::string name;
      if (!value(name)) return false;
      Charset charset;
      if (!ParseCharset(name, charset)) {
        error = "--charset takes utf8, cp437 or auto, not " + name;
        return false;
      }
      request.charset = charset;
    } else if (word == "--drop") {
      if (!value(request.dropFile)) return false;
    } else if (word == "--user") {
      if (!value(request.userName)) return false;
    } else if (word == "--node" || word == "--lines") {
      if (!value(number)) return false;
      char* end = nullptr;
      long parsed = std::strtol(number.c_str(), &end, 10);
      if (*end != '\0' || parsed < 1 || parsed > 255) {
        error = word + ": not a number from 1 to 255: " + number;
        return false;
      }
      (word == "--node" ? request.node : request.screenLines) = static_cast<int>(parsed);
    } else if (request.configPath.empty() && !word.starts_with("--")) {
      request.configPath = word;
    } else {
      error = "unknown argument: " + word;
      return false;
    }
  }
  if (request.configPath.empty()) {
    error = "no board config given";
    return false;
  }
  if (request.local == !request.dropFile.empty()) {
    error = "give either --local or --drop FILE";
    return false;
  }
  return true;
}

namespace {

// Who calls, from the command line (--local) or from the drop file.
struct Caller {
  std::string name;
  bool ansi = true;
  int lines = 0;                  // 0: not known
  int columns = 0;
  std::optional<uint16_t> level;  // the drop file's, when the board takes it
};

bool ReadCaller(const CallRequest& request, const BoardConfig& config, CallSetup& setup,
                Caller& caller, std::string& error) {
  if (request.local) {
    caller.name = request.userName.empty() ? config.sysopName : StoredText(config, request.userName);
    setup.node = request.node;
    setup.speed = 0;
    setup.minutesLeft = config.minutesPerCall;
    caller.ansi = !request.plain;
    winsize size = TerminalSize();
    caller.lines = request.screenLines ? request.screenLines : size.ws_row;
    caller.columns = size.ws_col;
  } else {
    DropInfo drop;
    if (!ReadDropFile(request.dropFile, drop, error)) return false;
    caller.name = StoredText(config, drop.name);
    if (config.dropFileLevel) caller.level = drop.level;
    setup.node = drop.node;
    setup.speed = drop.speed;
    setup.minutesLeft = drop.minutesLeft;
    caller.ansi = drop.ansi;
    caller.lines = drop.screenLines;
  }
  return true;
}

}  // namespace

int RunBoardCall(const CallRequest& request) {
  BoardConfig config;
  std::string error;
  if (!LoadBoardConfig(request.configPath, config, error)) return Fail(error);
  ApplyUmask(config.umask);  // before the call makes any file

  CallSetup setup;
  setup.config = &config;
  Caller caller;
  if (!ReadCaller(request, config, setup, caller, error)) return Fail(error);
  const std::string& name = caller.name;
  const std::string node = "node " + std::to_string(setup.node);
  // A line of the board's log about this call: its node and its caller.
  auto logCall = [&](const std::string& text) { AppendToLog(config.logFile, node + " " + name + ": " + text); };

  // The node for this call alone, before anything of it is touched.
  NodeLock nodeLock;
  if (!nodeLock.Take(config, setup.node, error)) {
    logCall("call refused, " + error);
    return Fail(error);
  }

  // The door first: a call that cannot start makes no user record.
  const DoorModule door = request.moduleOverride.empty()
                              ? ChooseDoorModule(config)
                              : DoorModule{request.moduleOverride, ModuleSource::kInstalled, request.moduleOverride, ""};
  if (door.path.empty()) return Fail("the board runs the installed door, but " + door.notFound);
  LoadedModule module;
  if (!LoadModule(door.path, module, error)) return Fail(error);
  struct Unload {
    LoadedModule& module;
    ~Unload() { UnloadModule(module); }
  } unload{module};

  UserFile users(config.userFile);
  NewUserDefaults defaults = NewUserDefaultsFor(config, name, caller.level.value_or(config.newUserLevel),
                                                config.newUserFlags);
  defaults.ansi = caller.ansi;
  defaults.screenLines = static_cast<uint16_t>(FitScreen(caller.columns, caller.lines).lines);
  if (!users.FindOrCreate(name, defaults, setup.user, setup.userNumber, error)) return Fail(error);
  const uint16_t storedLevel = setup.user.accessLevel;
  setup.user.accessLevel = BoardLevel(config, name, caller.level.value_or(storedLevel));

  std::string startup = NodeDirectory(config, setup.node);
  std::error_code made;
  std::filesystem::create_directories(startup, made);
  if (chdir(startup.c_str()) != 0)
    return Fail(startup + ": cannot enter the node's directory: " +
                (made ? made.message() : std::string(std::strerror(errno))));
  for (const std::string& left :
       ClearNodeLeftovers(startup, config.moduleDirectory, config.displayDirectory, setup.node))
    AppendToLog(config.logFile, node + ": deleted " + left + ", left by a call that ended without tidying up");

  std::unique_ptr<Connection> connection =
      request.telnet ? MakeTelnetConnection(kTelnetNegotiationMs) : MakeStdioConnection();
  if (!connection) return Fail("no connection on stdin and stdout");
  setup.connection = connection.get();
  if (connection->WindowRows() > 0) {
    caller.lines = connection->WindowRows();
    caller.columns = connection->WindowColumns();
  }
  ScreenFit fit = FitScreen(caller.columns, caller.lines);
  setup.startNotice = fit.notice;
  // A BBS that runs the board from a drop file takes a door's output as
  // CP437 and translates it itself.
  const bool utf8ByDefault = request.dropFile.empty() && config.utf8;
  const bool utf8 = CallerGetsUtf8(request.charset.value_or(utf8ByDefault ? Charset::kUtf8 : Charset::kCp437),
                                   HintsFromEnvironment(connection->TerminalType()), utf8ByDefault);
  setup.console = ConsoleOptions{caller.ansi, utf8, fit.lines};
  WatchEndSignals();

  logCall("call started");
  // Set-up faults the caller may meet are written to the board's log now;
  // his screens stay as the door draws them.
  for (const SetupFault& fault : CheckSetup(config, door)) logCall("set-up fault: " + FaultLine(fault));
  const bool doorRefuses = !DoorSettingsReadable(config);
  EndReason reason;
  {
    Call call(setup);
    reason = RunCall(call, *module.header);
    if (!users.Store(setup.userNumber, call.StoredRecord(), error)) {
      logCall(error);
      std::fprintf(stderr, "velquin-board: %s\n", error.c_str());
    }
  }
  // Without VELQUIN.INI the door has told the caller so and returned.
  if (reason == EndReason::kReturned && doorRefuses) {
    reason = EndReason::kSetupError;
    std::fprintf(stderr, "velquin-board: %s: missing; the door refused the call\n",
                 DoorSettingsPath(config).c_str());
  }
  logCall(std::string("call ended, ") + ReasonText(reason));
  return static_cast<int>(reason);
}

}  // namespace board
