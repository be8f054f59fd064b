#include "board/call/call.h"

#include <cstdio>
#include <cstring>

#include "board/call/screen_fit.h"
#include "board/config/board_log.h"

namespace board {

namespace {
DosAnswers noDos;

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}
}  // namespace

Call::Call(const CallSetup& setup)
    : config(*setup.config),
      connection(*setup.connection),
      clock(setup.clock ? *setup.clock : SystemClock()),
      dos(setup.dos ? *setup.dos : noDos),
      trace(setup.trace),
      console(*setup.connection, setup.console),
      messages(*setup.config),
      user(setup.user),
      userNumber(setup.userNumber),
      node(setup.node),
      speed(setup.speed),
      startNotice(setup.startNotice) {
  deadline = clock.Now() + static_cast<std::time_t>(setup.minutesLeft) * 60;
  // A caller stored with the key areas without one report would read the
  // private mail of others there: the door sees him without a key (0,
  // which no area reports), and his record keeps what it held.
  if (user.privateMailKey == kNoPrivateMailKey) {
    user.privateMailKey = 0;
    keyWasNoKey = true;
  }
  user.screenLines = static_cast<uint16_t>(setup.console.screenLines);
  if (setup.console.ansi)
    user.userFlags |= kUserFlagAnsi;
  else
    user.userFlags &= ~kUserFlagAnsi;

  CopyText(hostConfig.sysopName, config.sysopName);
  CopyText(hostConfig.displayDirectory, config.displayDirectory);
  CopyText(hostConfig.moduleDirectory, config.moduleDirectory);
  CopyText(hostConfig.boardName, config.boardName);
  hostConfig.sysopArea = config.sysopArea;
  hostConfig.dateDayFirst = config.dateDayFirst ? 1 : 0;
  hostConfig.hideSysopActivity = config.hideSysopActivity ? 1 : 0;
  CopyText(startupDirectory, NodeDirectory(config, node));
  CopyText(systemDirectory, config.systemDirectory);
  RefreshDateAndTime();

  programs.config = &config;
  programs.connection = &connection;
  programs.localConsole = speed == 0;
  programs.logFile = config.logFile;

  console.SetHangUp([] { EndCall(EndReason::kHangUp); });
  // A key wait watches what every other wait watches.
  // A key wait watches what every other wait of the call watches, and
  // follows the caller's window.
  console.SetIdle([this] {
    waiter.EndNow();
    FollowWindow();
  });
  // The replies of an upload are posted one after another with the locks
  // of the first kept for the next; they are let go before the caller's
  // line is written to or waited for, and before any other wait.
  messages.KeepLocksBetweenReplies(true);
  console.SetBeforeFlush([this] { messages.LetGo(); });
  files.SetTakeOverNotice([this](const std::string& path) {
    Log("took over " + path + ", left by a call that has ended");
  });
  files.SetFailureNotice([this](const std::string& line) { Log(line); });
  console.SetKeyHandler([this](uint16_t key) {
    if (keyHandler.routine == nullptr) return false;
    return reinterpret_cast<KeyHandlerFn>(keyHandler.routine)(key) != 0;
  });
}

Call::~Call() {
  if (CurrentCall() == this) UnbindCall();
}

void Call::FollowWindow() {
  int rows = connection.WindowRows();
  if (rows <= 0) return;
  int lines = FitScreen(connection.WindowColumns(), rows).lines;
  if (lines == user.screenLines) return;
  user.screenLines = static_cast<uint16_t>(lines);
  console.SetScreenLines(lines);
}

int Call::MinutesLeft() {
  std::time_t left = deadline - clock.Now();
  if (left <= 0) return 0;
  return static_cast<int>((left + 59) / 60);
}

void Call::Log(const std::string& text) {
  AppendToLog(config.logFile, "node " + std::to_string(node) + " " + user.name + ": " + text, clock.Now());
}

UserRecord Call::StoredRecord() const {
  UserRecord stored = user;
  if (keyWasNoKey && stored.privateMailKey == 0) stored.privateMailKey = kNoPrivateMailKey;
  return stored;
}

void Call::RefreshDateAndTime() {
  LocalTime now = ToLocalTime(clock.Now());
  date[0] = static_cast<uint8_t>(now.day);
  date[1] = static_cast<uint8_t>(now.month);
  date[2] = static_cast<uint8_t>(now.year - 1900);
  time[0] = static_cast<uint8_t>(now.hour);
  time[1] = static_cast<uint8_t>(now.minute);
  time[2] = static_cast<uint8_t>(now.second);
}

void BindCall(Call& call, const ModuleHeader& module) {
  detail::boundCall = &call;
  SetCurrentWaiter(&call.waiter);
  call.serviceTable = module.services;
  call.dataBlock = module.dataBlock;
  FillServiceTable(module.services);
  HostDataBlock& block = *module.dataBlock;
  block.user = &call.user;
  block.date = call.date;
  block.time = call.time;
  block.userNumber = call.userNumber;
  block.nodeNumber = static_cast<uint16_t>(call.node);
  block.startupDirectory = call.startupDirectory;
  block.systemDirectory = call.systemDirectory;
  block.config = &call.hostConfig;
  block.connectionSpeed = call.speed;
}

void UnbindCall() {
  detail::boundCall = nullptr;
  SetCurrentWaiter(nullptr);
}

namespace {

// How long the caller is given to read the start notice (a key ends it).
constexpr uint32_t kNoticeMs = 5000;
constexpr uint32_t kNoticeStepMs = 100;

void TellStartNotice(Call& call) {
  if (call.startNotice.empty()) return;
  call.console.Print(call.startNotice);
  for (uint32_t waited = 0; waited < kNoticeMs && call.console.GetKey() == 0; waited += kNoticeStepMs)
    call.waiter.Sleep(kNoticeStepMs);
}

}  // namespace

EndReason RunCall(Call& call, const ModuleHeader& module) {
  BindCall(call, module);
  EntryFn entry = module.entry;
  EndReason reason = RunGuarded(call, [&call, entry] {
    TellStartNotice(call);
    entry(0, 0, 0);
  });
  UnbindCall();
  return reason;
}

void EndCall(EndReason reason) {
  Call* call = CurrentCall();
  if (call == nullptr || call->guards == 0) std::_Exit(static_cast<int>(reason));
  if (call->ending) return;
  // From here on nothing throws again: the handler and every destructor on
  // the way out get their answers at once, whatever they call.
  call->ending = true;
  call->console.Close();
  void* routine = call->callEndHandler.routine;
  if (routine != nullptr) {
    call->callEndHandler = HandlerSaveArea{};
    reinterpret_cast<CallEndHandlerFn>(routine)();
  }
  throw CallEnded{reason};
}

}  // namespace board
