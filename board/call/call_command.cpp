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
#include "board/call/login.h"
#include "board/call/module_loader.h"
#include "board/call/node_leftovers.h"
#include "board/call/node_lock.h"
#include "board/call/screen_fit.h"
#include "board/config/board_log.h"
#include "board/config/board_text.h"
#include "board/config/command_usage.h"
#include "board/config/door_settings.h"
#include "board/config/drop_file.h"
#include "board/config/umask.h"
#include "board/setup/door_module.h"
#include "board/setup/setup_checks.h"
#include "board/terminal/peer_address.h"
#include "board/users/areas_for_everyone.h"
#include "board/users/caller_rights.h"
#include "board/users/user_file.h"
#include "board/wait/end_signals.h"

namespace board {

namespace {

// How long a telnet client is given to answer the board's options before
// the call starts: the window size and the terminal type shape its first
// screen. A client that speaks no telnet answers nothing.
constexpr int kTelnetNegotiationMs = 1500;

// The speed a call made with --login tells the door: a line from outside.
constexpr uint32_t kLoginLineSpeed = 115200;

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
    case EndReason::kLoginFailed: return "the caller did not log in";
  }
  return "?";
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "velquin-board: %s\n", error.c_str());
  return static_cast<int>(EndReason::kSetupError);
}

}  // namespace

const char* CallUsage() {
  return "usage: velquin-board call BOARD.CFG --local [--user NAME] [--node N] [--plain] [--lines N]\n"
         "                          [--telnet] [--charset utf8|cp437|auto]\n"
         "       velquin-board call BOARD.CFG --drop DOOR32.SYS [--telnet] [--charset utf8|cp437|auto]\n"
         "       velquin-board call BOARD.CFG --login [--node N] [--plain] [--lines N] [--telnet]\n"
         "                          [--charset utf8|cp437|auto]";
}

bool ParseCallArguments(const std::vector<std::string>& arguments, CallRequest& request,
                        std::string& error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size() || IsOptionLike(arguments[i + 1])) {
        error = word + " needs a value";
        return false;
      }
      into = arguments[++i];
      return true;
    };
    std::string number;
    if (word == "--local") {
      request.local = true;
    } else if (word == "--login") {
      request.login = true;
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
    } else if (IsOptionLike(word)) {
      error = "unknown option: " + word;
      return false;
    } else if (request.configPath.empty()) {
      request.configPath = word;
    } else {
      error = "one board.cfg at a time, not also " + word;
      return false;
    }
  }
  if (request.configPath.empty()) {
    error = "no board config given";
    return false;
  }
  if (int(request.local) + int(!request.dropFile.empty()) + int(request.login) != 1) {
    error = "give one of --local, --drop FILE and --login";
    return false;
  }
  if (request.login && !request.userName.empty()) {
    error = "--login asks the caller who he is; --user is for --local";
    return false;
  }
  return true;
}

namespace {

// Who calls, from the command line (--local, --login: the name comes from
// the login) or from the drop file.
struct Caller {
  std::string name;
  bool ansi = true;
  int lines = 0;                  // 0: not known
  int columns = 0;
  std::optional<uint16_t> level;  // the drop file's, when the board takes it
};

bool ReadCaller(const CallRequest& request, const BoardConfig& config, CallSetup& setup,
                Caller& caller, std::string& error) {
  if (request.local || request.login) {
    // A caller who logs in is on a line from outside (inetd, a socket unit,
    // ssh): the speed a BBS gives such a line, never 0, the local console.
    caller.name = request.userName.empty() ? config.sysopName : StoredText(config, request.userName);
    setup.node = request.node ? request.node : 1;
    setup.speed = request.login || request.command ? kLoginLineSpeed : 0;
    setup.minutesLeft = config.minutesPerCall;
    caller.ansi = !request.plain;
    winsize size = TerminalSize();
    caller.lines = request.screenLines ? request.screenLines : size.ws_row;
    caller.columns = size.ws_col;
  } else {
    DropInfo drop;
    if (!ReadDropFile(request.dropFile, drop, error,
                      config.dropFileAlias ? DropName::kAlias : DropName::kRealName))
      return false;
    caller.name = StoredText(config, drop.name);
    if (config.dropFileLevel) caller.level = drop.level;
    setup.node = drop.node;
    // A command's packet goes through the board's own transfer, never the
    // local console's way, whatever speed the drop file gives.
    setup.speed = request.command && drop.speed == 0 ? kLoginLineSpeed : drop.speed;
    setup.minutesLeft = drop.minutesLeft;
    caller.ansi = drop.ansi;
    caller.lines = drop.screenLines;
  }
  return true;
}

// The caller's line, made once for the whole call (the login included).
std::unique_ptr<Connection> OpenLine(const CallRequest& request) {
  return request.telnet ? MakeTelnetConnection(kTelnetNegotiationMs) : MakeStdioConnection();
}

// What the line says of the caller's window (telnet's window size) goes
// before what the terminal or the drop file said.
void TakeWindowSize(const Connection& connection, Caller& caller) {
  if (connection.WindowRows() > 0) {
    caller.lines = connection.WindowRows();
    caller.columns = connection.WindowColumns();
  }
}

// Whether the caller's terminal gets UTF-8. A BBS that runs the board from
// a drop file takes a door's output as CP437 and translates it itself.
bool CallerUtf8(const CallRequest& request, const BoardConfig& config, const Connection& connection) {
  const bool utf8ByDefault = request.dropFile.empty() && config.utf8;
  return CallerGetsUtf8(request.charset.value_or(utf8ByDefault ? Charset::kUtf8 : Charset::kCp437),
                        HintsFromEnvironment(connection.TerminalType()), utf8ByDefault);
}

// How a login that let nobody in ends the call: its exit status and the
// log's words.
int LoginEndStatus(LoginEnd end) {
  switch (end) {
    case LoginEnd::kHungUp: return static_cast<int>(EndReason::kHangUp);
    case LoginEnd::kSilent: return static_cast<int>(EndReason::kTimeUp);
    default: return static_cast<int>(EndReason::kLoginFailed);
  }
}
const char* LoginEndText(LoginEnd end) {
  switch (end) {
    case LoginEnd::kHungUp: return "the caller hung up";
    case LoginEnd::kSilent: return "the caller gave no answer in time";
    default: return "no try was good";
  }
}

// A command's call shows plain text to no terminal: the caller's own
// settings for his calls stay as they were.
void KeepTerminalSettings(UserRecord& stored, const UserRecord& before) {
  stored.userFlags = static_cast<decltype(stored.userFlags)>((stored.userFlags & ~kUserFlagAnsi) |
                                                             (before.userFlags & kUserFlagAnsi));
  stored.screenLines = before.screenLines;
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
  NodeLock nodeLock;
  std::unique_ptr<Connection> connection;
  bool afterCarriageReturn = false;
  if (request.login) {
    // The node first (the caller holds it while he logs in), then the line,
    // then who calls.
    bool taken = request.node ? nodeLock.Take(config, setup.node, error)
                              : nodeLock.TakeFirstFree(config, setup.node, error);
    if (!taken) {
      AppendToLog(config.logFile, "call refused, " + error);
      return Fail(error);
    }
    connection = OpenLine(request);
    if (!connection) return Fail("no connection on stdin and stdout");
    WatchEndSignals();
    TakeWindowSize(*connection, caller);
    const std::string node = "node " + std::to_string(setup.node);
    LoginPlace place{&config, connection.get(),
                     ConsoleOptions{caller.ansi, CallerUtf8(request, config, *connection),
                                    FitScreen(caller.columns, caller.lines).lines},
                     CallerAddress(),
                     [&](const std::string& line) { AppendToLog(config.logFile, node + ": " + line); }};
    LoginResult login = RunLogin(place);
    if (login.end != LoginEnd::kLoggedIn) {
      AppendToLog(config.logFile, node + ": login ended, " + LoginEndText(login.end));
      return LoginEndStatus(login.end);
    }
    caller.name = login.name;
    afterCarriageReturn = login.afterCarriageReturn;
  }
  const std::string& name = caller.name;
  const std::string node = "node " + std::to_string(setup.node);
  // A line of the board's log about this call: its node and its caller.
  auto logCall = [&](const std::string& text) {
    AppendToLog(config.logFile, node + " " + name + ": " + text);
  };

  // The node for this call alone, before anything of it is touched. A
  // command of the board's own for a caller named on the command line
  // takes the first free node, so that it runs beside the callers online.
  const bool firstFree = request.command && request.local && request.node == 0;
  if (!request.login && !(firstFree ? nodeLock.TakeFirstFree(config, setup.node, error)
                                    : nodeLock.Take(config, setup.node, error))) {
    logCall("call refused, " + error);
    return Fail(error);
  }

  // The door first: a call that cannot start makes no user record.
  const std::string& chosen = request.moduleOverride;
  const DoorModule door = chosen.empty() ? ChooseDoorModule(config)
                                         : DoorModule{chosen, ModuleSource::kInstalled, chosen, ""};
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
  bool created = false;
  if (request.command && request.local) {
    // A caller named on a command line (a sysop's, cron's) is one the board
    // knows: a name typed wrong makes no new caller.
    bool found = false;
    if (!users.Find(name, setup.user, setup.userNumber, found, error)) return Fail(error);
    if (!found)
      return Fail("no caller \"" + request.userName + "\" on this board (velquin-board users " +
                  request.configPath + " add NAME makes one)");
  } else if (!users.FindOrCreate(name, defaults, setup.user, setup.userNumber, created, error)) {
    return Fail(error);
  }
  const uint16_t storedLevel = setup.user.accessLevel;
  setup.user.accessLevel = BoardLevel(config, name, caller.level.value_or(storedLevel));
  // Areas added for every caller since his last call join his selection now.
  std::vector<int> offeredNow;
  const jam::Status offered = OfferNewAreas(config, users, setup.userNumber, created,
                                            setup.user.accessLevel, setup.user.accessFlags,
                                            setup.user, offeredNow);
  const AreaBits selectionAtStart = SelectionOf(setup.user);

  std::string startup = NodeDirectory(config, setup.node);
  std::error_code made;
  std::filesystem::create_directories(startup, made);
  if (chdir(startup.c_str()) != 0)
    return Fail(startup + ": cannot enter the node's directory: " +
                (made ? made.message() : std::string(std::strerror(errno))));
  for (const std::string& left :
       ClearNodeLeftovers(startup, config.moduleDirectory, config.displayDirectory, setup.node))
    AppendToLog(config.logFile,
                node + ": deleted " + left + ", left by a call that ended without tidying up");

  if (request.command) {
    setup.connection = &request.command->Line();
    // Plain CP437 text with its clear screens, for the board to read.
    ConsoleOptions plain{false, false, FitScreen(0, 0).lines};
    plain.formFeeds = true;
    setup.console = plain;
  } else {
    if (!connection) connection = OpenLine(request);
    if (!connection) return Fail("no connection on stdin and stdout");
    setup.connection = connection.get();
    TakeWindowSize(*connection, caller);
    ScreenFit fit = FitScreen(caller.columns, caller.lines);
    setup.startNotice = fit.notice;
    setup.console = ConsoleOptions{caller.ansi, CallerUtf8(request, config, *connection), fit.lines,
                                   afterCarriageReturn};
  }
  WatchEndSignals();

  logCall(request.command ? std::string(request.command->Name()) + " started" : "call started");
  if (!offered.ok()) logCall("the areas added for every caller are not offered: " + offered.message());
  for (int area : offeredNow) logCall("area " + std::to_string(area) + " selected, as for every caller");
  // Set-up faults the caller may meet are written to the board's log now;
  // his screens stay as the door draws them.
  for (const SetupFault& fault : CheckSetup(config, door)) logCall("set-up fault: " + FaultLine(fault));
  const bool doorRefuses = !DoorSettingsReadable(config);
  EndReason reason;
  {
    Call call(setup);
    if (request.command) {
      if (jam::Status prepared = request.command->Prepare(call); !prepared.ok()) {
        logCall(std::string(request.command->Name()) + " not started, " + prepared.message());
        return Fail(prepared.message());
      }
    }
    reason = RunCall(call, *module.header);
    // The selection bits this call did not change stay as the file has
    // them now: the sysop may have changed them while the caller was on.
    auto store = [&](UserRecord& stored, std::string&) {
      stored = RecordToStore(call.StoredRecord(), selectionAtStart, stored);
      if (request.command) KeepTerminalSettings(stored, setup.user);
      return true;
    };
    if (!users.Update(setup.userNumber, store, error)) {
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
  if (request.command) {
    logCall(std::string(request.command->Name()) + " ended, " + ReasonText(reason));
    return request.command->Finish(reason);
  }
  logCall(std::string("call ended, ") + ReasonText(reason));
  return static_cast<int>(reason);
}

}  // namespace board
