// The door's service table: every host service at its number.
//
// Each service finds the bound call, notes itself in the trace (when a test
// asked for one; its text is made only then) and hands the work to the
// part of the board that owns it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "board/call/call.h"
#include "board/call/host_text_format.h"
#include "board/call/menu_functions.h"
#include "board/config/ini_file.h"
#include "board/dos/dos_names.h"
#include "board/users/caller_rights.h"

namespace board {

namespace {

// The pointer is used unchecked, so a call must be bound before a service that uses C() runs.
Call& C() { return *CurrentCall(); }

// Takes arguments already made into text, so a service pays for them even with no trace;
// NoteLazily spares the busy services that cost.
void Note(const char* service, const std::string& arguments) {
  if (C().trace) C().trace->Record(service, arguments);
}

// For services called once a message or more: makeArguments() runs only
// when there is a trace.
template <typename MakeArguments>
void NoteLazily(const char* service, MakeArguments&& makeArguments) {
  if (Trace* trace = C().trace) trace->Record(service, makeArguments());
}

// Join({3, 7}) gives "3,7". The values widen to long long, so a large uint32_t prints as itself
// and not as a negative number.
std::string Join(std::initializer_list<long long> values) {
  std::string text;
  for (long long value : values) {
    if (!text.empty()) text += ",";
    text += std::to_string(value);
  }
  return text;
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text here;
// what receives the result cannot tell the two apart.
std::string Text(const char* text) { return text ? text : ""; }

// --- Terminal ---

// A line known to be gone ends the call at the first output after it, so
// a caller who drops right after a transfer ends it there.
void EndCallIfLineDropped() {
  Call& call = C();
  if (call.connection.Dropped()) EndCall(EndReason::kHangUp);
}

// Formats once into a buffer on the stack; only a longer text is formatted
// a second time, into one of its size.
int Printf(const char* format, va_list values) {
  EndCallIfLineDropped();
  char buffer[1024];
  va_list copy;
  // The first formatting uses up the copy and leaves values unread, so that a second formatting
  // can still start from the first argument.
  va_copy(copy, values);
  int length = FormatHostText(buffer, sizeof buffer, format, copy);
  va_end(copy);
  // A formatting failure prints nothing, leaves no trace entry and gives the door 0.
  if (length < 0) return 0;
  // Declared outside the block below because printed may point into it until Print has run.
  std::string longer;
  std::string_view printed(buffer, static_cast<size_t>(length));
  // The length does not count the ending zero: 1023 characters just fit the 1024 bytes, while 1024
  // take the second pass, into 1025 bytes.
  if (static_cast<size_t>(length) >= sizeof buffer) {
    longer.resize(static_cast<size_t>(length) + 1);
    FormatHostText(longer.data(), longer.size(), format, values);
    printed = std::string_view(longer.data(), static_cast<size_t>(length));
  }
  NoteLazily("HostPrintf", [printed] { return std::string(printed); });
  C().console.Print(printed);
  return length;
}

void GotoXY(int column, int row) {
  Note("HostGotoXY", Join({column, row}));
  C().console.GotoXY(column, row);
}
void SetColor(uint8_t attribute) {
  Note("HostSetColor", Join({attribute}));
  C().console.SetColor(attribute);
}
void ClearEol() {
  Note("HostClearEol", "");
  C().console.ClearEol();
}
void MoreReset() {
  Note("HostMoreReset", "");
  C().console.MoreReset();
}
int MoreCheck() {
  Note("HostMoreCheck", "");
  return C().console.MoreCheck() ? 1 : 0;
}

// --- Keyboard ---

char Hotkey(const char* keys) {
  Note("HostHotkey", Text(keys));
  // The console gets keys as the door gave it, null included; only the trace text replaces null.
  return C().console.Hotkey(keys);
}
// Leaves no trace entry, unlike the other keyboard services.
char GetKey() { return C().console.GetKey(); }
void Input(char* buffer, int maxLength, int mode) {
  // Noted before the caller types, so the trace holds the limits of the input and not what was
  // entered.
  Note("HostInput", Join({maxLength, mode}));
  C().console.Input(buffer, maxLength, mode);
}
int Ask(int defaultYes) {
  Note("HostAsk", Join({defaultYes}));
  return C().console.Ask(defaultYes);
}

// --- Menu functions, the call ---

int MenuFunction(int function, const char* data);

// MenuFunction stores this code after kMenuRunProgram, even when the program could not be run, so
// the result of MenuFunction has to be looked at first.
int ExitCode() { return C().lastExitCode; }
// A call on its way out has no time left: what runs then (the call-end
// handler) waits for nothing it need not.
int TimeLeft() { return C().ending ? 0 : C().MinutesLeft(); }
void Log(int level, const char* text) {
  // The level goes into the trace only; the log gets the text alone.
  Note("HostLog", std::to_string(level) + "," + Text(text));
  C().Log(Text(text));
}
void Delay(uint32_t milliseconds) { C().waiter.Sleep(milliseconds); }
// The waiter counts in milliseconds, so 2 seconds are passed on as 2000.
void Sleep(uint32_t seconds) { C().waiter.Sleep(seconds * 1000); }

// --- Handlers ---

HandlerSaveArea* Slot(int kind) {
  // Gives the place inside the call itself, so writing through the pointer changes the handler in
  // force. Another kind gives null, and the handler services then do nothing beyond their trace
  // entry.
  if (kind == kHandlerKey) return &C().keyHandler;
  if (kind == kHandlerCallEnd) return &C().callEndHandler;
  return nullptr;
}
void SaveHandler(int kind, HandlerSaveArea* area) {
  Note("HostSaveHandler", Join({kind}));
  // Copies the slot out, so that a door can install its own handler and later bring this one back
  // with RestoreHandler. With an unknown kind, area keeps what it held.
  if (HandlerSaveArea* slot = Slot(kind); slot && area) *area = *slot;
}
void InstallHandler(int kind, void* routine, void* data) {
  Note("HostInstallHandler", Join({kind}));
  // Routine and data are replaced together, and the pair that was there is lost unless SaveHandler
  // copied it first.
  if (HandlerSaveArea* slot = Slot(kind)) *slot = HandlerSaveArea{routine, data};
}
void RemoveHandler(int kind) {
  Note("HostRemoveHandler", Join({kind}));
  // Leaves the slot in its default state; it does not bring back an earlier handler, which takes
  // RestoreHandler and a saved area.
  if (HandlerSaveArea* slot = Slot(kind)) *slot = HandlerSaveArea{};
}
void RestoreHandler(int kind, const HandlerSaveArea* area) {
  Note("HostRestoreHandler", Join({kind}));
  if (HandlerSaveArea* slot = Slot(kind); slot && area) *slot = *area;
}

// --- Configuration files ---

int IniReadService(const char* path, const char* key, char* buffer, int size) {
  Note("HostIniRead", Text(path) + "," + Text(key) + "," + std::to_string(size));
  return C().iniFiles.Read(Text(path), Text(key), buffer, size) ? 1 : 0;
}
int IniWriteService(const char* path, const char* key, const char* value) {
  Note("HostIniWrite", Text(path) + "," + Text(key) + "," + Text(value));
  // A null value is written as an empty text.
  return C().iniFiles.Write(Text(path), Text(key), Text(value)) ? 1 : 0;
}

// --- Users and the message base ---

int ReadArea(uint16_t area, AreaRecord* record) {
  const MessageBase& messages = C().messages;
  // Both cases end before record is touched, so it then still holds what the door had in it.
  if (!record || !messages.HasArea(area)) return 0;  // most numbers of a scan
  return messages.ReadArea(area, *record) ? 1 : 0;
}
int CheckAccess(uint16_t level, uint32_t flags) {
  // A reference to the call's own record, so a change of level or flags during the call counts at
  // the next check.
  const UserRecord& user = C().user;
  return HasAccess(user.accessLevel, user.accessFlags, level, flags) ? 1 : 0;
}
uint32_t GetLastRead(uint16_t area, uint32_t userNumber) {
  NoteLazily("HostGetLastRead", [&] { return Join({area, userNumber}); });
  // The door supplies the number and the call supplies the name; SetLastRead pairs them in the
  // same way.
  return C().messages.GetLastRead(area, userNumber, C().user.name);
}
void SetLastRead(uint16_t area, uint32_t userNumber, uint32_t value) {
  NoteLazily("HostSetLastRead", [&] { return Join({area, userNumber, value}); });
  C().messages.SetLastRead(area, userNumber, C().user.name, value);
}
int ReadMessage(MessageHeader* header, uint16_t area, int order, uint32_t above) {
  NoteLazily("HostReadMessage", [&] { return Join({area, order, above}); });
  // The order goes into the trace only; the message base is given area and above. A null header
  // gives 0 without a read.
  return header && C().messages.ReadMessage(*header, area, above) ? 1 : 0;
}
int ReadNextMessage(MessageHeader* header, uint16_t area, int order) {
  NoteLazily("HostReadNextMessage", [&] { return Join({area, order}); });
  // No number to start above is passed here, so the place to go on from can only come from header
  // or from the message base itself.
  return header && C().messages.ReadNextMessage(*header, area) ? 1 : 0;
}
void MessageText(const MessageHeader* header, char* text, int size) {
  // With either pointer null nothing is written, so text keeps what it held.
  if (!header || !text) return;
  C().messages.MessageText(*header, text, size);
}

// NewMessageText and AppendMessageText must name the same file, since the pieces of one message
// are gathered in it until PostMessage takes the whole text.
constexpr const char* kWorkFile = "msgtmp.";

// The runtime tells the board's log why a piece could not be written.
int NewMessageText(const char* text) {
  NoteLazily("HostNewMessageText", [text] { return Text(text); });
  C().answered = AnsweredMessage{};  // a new message answers nothing yet
  // True marks the first piece of a message; AppendMessageText passes false for the pieces that
  // follow.
  return C().files.WriteWorkText(kWorkFile, text ? text : "", true) ? 1 : 0;
}
int AppendMessageText(const char* text) {
  NoteLazily("HostAppendMessageText", [text] { return Text(text); });
  return C().files.WriteWorkText(kWorkFile, text ? text : "", false) ? 1 : 0;
}
// Posts only a text this call wrote whole for this message, read back from
// the work file: never a text of an earlier message or call that the file
// still holds.
int PostMessage(const char* from, const char* to, const char* subject, uint16_t area,
                uint8_t isPrivate) {
  NoteLazily("HostPostMessage", [&] {
    return Text(from) + "," + Text(to) + "," + Text(subject) + "," + std::to_string(area) + "," +
           std::to_string(isPrivate);
  });
  // Taken and cleared in one step, before anything can fail, so neither a later message nor a
  // second try after a failure is tied to this answered message by mistake.
  AnsweredMessage answered = std::exchange(C().answered, AnsweredMessage{});
  std::string text;
  if (!C().files.TakeWorkText(text)) {
    C().Log("reply to " + Text(to) + " in area " + std::to_string(area) +
            " not posted: its text was not written whole");
    return -1;
  }
  // The user number comes from the call, while the names, subject and area are the door's. The
  // text is moved away, so it must not be used after this.
  MessageBase::ReplyPosted posted =
      C().messages.PostReplyText(C().userNumber, Text(from), Text(to), Text(subject), area,
                                 isPrivate != 0, std::move(text), answered);
  if (posted.number < 0) {
    C().Log("reply to " + Text(to) + " in area " + std::to_string(area) +
            " not posted: " + C().messages.LastError());
    return -1;
  }
  // The door gets 0 for a reply posted now, the message's number when posted.earlier is set, and
  // -1 from the failures above.
  if (!posted.earlier) return 0;
  // The number is a long, which can be wider than int. One above INT_MAX is returned as INT_MAX,
  // since a plain cast could make it negative and look like a failure.
  return static_cast<int>(std::min<long>(posted.number, INT_MAX));
}

// Has to come after NewMessageText, which clears the answered message, and before PostMessage,
// which takes it. Called before NewMessageText, it has no effect on the reply.
void SetReplyTo(uint16_t area, uint32_t number) {
  NoteLazily("HostSetReplyTo", [&] { return Join({area, number}); });
  C().answered = AnsweredMessage{area, number};
}
void MessageSubject(const MessageHeader* header, char* subject, int size) {
  if (!header || !subject) return;
  C().messages.MessageSubject(*header, subject, size);
}

// --- Runtime ---

int FileOpen(const char* path, int mode) {
  NoteLazily("FileOpen", [&] { return Text(path) + "," + std::to_string(mode); });
  return C().files.Open(path, mode);
}
// Reading, writing and closing leave no trace entries; opening, deleting and renaming do.
int FileRead(int handle, void* buffer, int size) { return C().files.Read(handle, buffer, size); }
int FileWrite(int handle, const void* buffer, int size) {
  return C().files.Write(handle, buffer, size);
}
int FileReadLine(int handle, char* buffer, int size) {
  return C().files.ReadLine(handle, buffer, size);
}
int FileClose(int handle) { return C().files.Close(handle); }
int FileDelete(const char* path) {
  NoteLazily("FileDelete", [path] { return Text(path); });
  return C().files.Delete(path);
}
int FileRename(const char* from, const char* to) {
  NoteLazily("FileRename", [&] { return Text(from) + "," + Text(to); });
  return C().files.Rename(from, to);
}
int FindFirst(const char* pattern, FindData* found) {
  NoteLazily("FindFirst", [pattern] { return Text(pattern); });
  return C().files.FindFirst(pattern, found);
}
// The search is known by found alone, so the door must pass the one FindFirst filled, and pass it
// to FindClose at the end.
int FindNext(FindData* found) { return C().files.FindNext(found); }
void FindClose(FindData* found) { C().files.FindClose(found); }
void LocalTimeService(LocalTime* now) {
  // Uses the call's clock and not the system's directly, so the door's time agrees with that of
  // other code asking this clock.
  if (now) *now = ToLocalTime(C().clock.Now());
}
// What the board wrote while it worked for the door (a menu function, a
// DOS call) is seen by the door's next looks, however the work ended.
struct WorkForTheDoor {
  WorkForTheDoor() = default;
  // A copy would have a destructor of its own and report the same work twice.
  WorkForTheDoor(const WorkForTheDoor&) = delete;
  WorkForTheDoor& operator=(const WorkForTheDoor&) = delete;
  ~WorkForTheDoor() { NoteOutsideNews(); }
};

void DosCall(DosRegisters* registers) {
  if (!registers) return;
  // Noted before the work, so the trace shows the registers as the door set them and not the
  // results.
  Note("DosCall", Join({registers->ax, registers->bx, registers->cx, registers->dx}));
  C().files.ForgetWhatIsGone();
  // Needs its name and its place before the call: a nameless temporary would be destroyed at the
  // end of its own line, before any work was done.
  WorkForTheDoor work;
  // Works on the door's own registers by reference, so the changes made there are the results the
  // door reads.
  C().dos.DosCall(*registers);
}
void Interrupt(uint8_t number, DosRegisters* registers) {
  if (!registers) return;
  Note("Interrupt", Join({number, registers->ax}));
  C().files.ForgetWhatIsGone();
  WorkForTheDoor work;
  C().dos.Interrupt(number, *registers);
}

// Stands at each number that has no service, so that calling one does nothing instead of jumping
// through a stray pointer.
void NoService() {}

int MenuFunction(int function, const char* data) {
  Note("HostMenuFunction", std::to_string(function) + "," + Text(data));
  Call& call = C();
  // Comes before the switch, so that whichever function runs, and any program it starts, finds the
  // work file closed.
  call.files.CloseWorkFile();
  call.files.ForgetWhatIsGone();
  // Lives until the function returns, and so covers each case below, the default included.
  WorkForTheDoor work;
  switch (function) {
    case kMenuRunProgram: {
      // Text still held by the console has to go out before the program starts, or it would appear
      // only after the program's own output.
      call.console.Flush();
      ProgramResult result = RunProgram(Text(data), call.programs);
      call.lastExitCode = result.exitCode;
      call.connection.ProgramEnded();
      // Tells only whether the program ran; an exit code such as 2 is fetched with ExitCode.
      return result.ran ? 1 : 0;
    }
    case kMenuLogOff:
      // Only sets the flag and returns, so the door goes on running and has to leave by itself.
      call.loggedOff = true;
      return 1;
    case kMenuPageSysop:
      return PageSysop(call);
    case kMenuUpload: {
      call.console.Flush();
      int received = ReceiveUpload(Text(data), call.programs);
      // Zero or a negative result leaves the count alone; 3 received turns a count of 10 into 13.
      if (received > 0)
        call.user.uploadCount = static_cast<uint16_t>(call.user.uploadCount + received);
      // Says that the function was carried out, not that a file came in.
      return 1;
    }
    default:
      return RunMenuFunction(call, function, Text(data));
  }
}

}  // namespace

// The table must have room for kServiceCount pointers. Filling it with NoService has to come
// first, as it would otherwise wipe out the services set below.
void FillServiceTable(void** table) {
  for (int i = 0; i < kServiceCount; ++i) table[i] = reinterpret_cast<void*>(&NoService);
  struct Entry {
    int number;
    void* service;
  };
  // The casts drop each function's type, so the compiler cannot compare it with the one the door
  // calls through; a change to a service's parameters or result must be made on both sides.
  const Entry entries[] = {
      {kSvcPrintf, reinterpret_cast<void*>(&Printf)},
      {kSvcGotoXY, reinterpret_cast<void*>(&GotoXY)},
      {kSvcSetColor, reinterpret_cast<void*>(&SetColor)},
      {kSvcClearEol, reinterpret_cast<void*>(&ClearEol)},
      {kSvcHotkey, reinterpret_cast<void*>(&Hotkey)},
      {kSvcGetKey, reinterpret_cast<void*>(&GetKey)},
      {kSvcInput, reinterpret_cast<void*>(&Input)},
      {kSvcAsk, reinterpret_cast<void*>(&Ask)},
      {kSvcMoreReset, reinterpret_cast<void*>(&MoreReset)},
      {kSvcMoreCheck, reinterpret_cast<void*>(&MoreCheck)},
      {kSvcMenuFunction, reinterpret_cast<void*>(&MenuFunction)},
      {kSvcExitCode, reinterpret_cast<void*>(&ExitCode)},
      {kSvcTimeLeft, reinterpret_cast<void*>(&TimeLeft)},
      {kSvcLog, reinterpret_cast<void*>(&Log)},
      {kSvcDelay, reinterpret_cast<void*>(&Delay)},
      {kSvcSleep, reinterpret_cast<void*>(&Sleep)},
      {kSvcSaveHandler, reinterpret_cast<void*>(&SaveHandler)},
      {kSvcInstallHandler, reinterpret_cast<void*>(&InstallHandler)},
      {kSvcRemoveHandler, reinterpret_cast<void*>(&RemoveHandler)},
      {kSvcRestoreHandler, reinterpret_cast<void*>(&RestoreHandler)},
      {kSvcIniRead, reinterpret_cast<void*>(&IniReadService)},
      {kSvcIniWrite, reinterpret_cast<void*>(&IniWriteService)},
      {kSvcReadArea, reinterpret_cast<void*>(&ReadArea)},
      {kSvcCheckAccess, reinterpret_cast<void*>(&CheckAccess)},
      {kSvcGetLastRead, reinterpret_cast<void*>(&GetLastRead)},
      {kSvcSetLastRead, reinterpret_cast<void*>(&SetLastRead)},
      {kSvcReadMessage, reinterpret_cast<void*>(&ReadMessage)},
      {kSvcReadNextMessage, reinterpret_cast<void*>(&ReadNextMessage)},
      {kSvcMessageText, reinterpret_cast<void*>(&MessageText)},
      {kSvcNewMessageText, reinterpret_cast<void*>(&NewMessageText)},
      {kSvcAppendMessageText, reinterpret_cast<void*>(&AppendMessageText)},
      {kSvcPostMessage, reinterpret_cast<void*>(&PostMessage)},
      {kSvcSetReplyTo, reinterpret_cast<void*>(&SetReplyTo)},
      {kSvcMessageSubject, reinterpret_cast<void*>(&MessageSubject)},
      {kSvcFileOpen, reinterpret_cast<void*>(&FileOpen)},
      {kSvcFileRead, reinterpret_cast<void*>(&FileRead)},
      {kSvcFileWrite, reinterpret_cast<void*>(&FileWrite)},
      {kSvcFileReadLine, reinterpret_cast<void*>(&FileReadLine)},
      {kSvcFileClose, reinterpret_cast<void*>(&FileClose)},
      {kSvcFileDelete, reinterpret_cast<void*>(&FileDelete)},
      {kSvcFileRename, reinterpret_cast<void*>(&FileRename)},
      {kSvcFindFirst, reinterpret_cast<void*>(&FindFirst)},
      {kSvcFindNext, reinterpret_cast<void*>(&FindNext)},
      {kSvcFindClose, reinterpret_cast<void*>(&FindClose)},
      {kSvcLocalTime, reinterpret_cast<void*>(&LocalTimeService)},
      {kSvcDosCall, reinterpret_cast<void*>(&DosCall)},
      {kSvcInterrupt, reinterpret_cast<void*>(&Interrupt)},
  };
  // Each entry carries its own number, so the order of the list is free. A number must lie below
  // kServiceCount, and if one were listed twice the later entry would win.
  for (const Entry& entry : entries) table[entry.number] = entry.service;
}

}  // namespace board
