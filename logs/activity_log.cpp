/*
 * Keeps an activity log as a file of fixed-size records and shows it to the caller. WriteActivity
 * builds a record from the current user, the host data and the clock, then appends it under the
 * log lock. While a HeldActivityLog stands, records share the lock and the open file in held.
 * ActivityViewer formats the records into a display file of this node, lets the lock go, then
 * pages that file to the caller.
 */
#include "logs/activity_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "door/door_state.h"
#include "door/module_path.h"
#include "door/shown_text.h"
#include "host/door_file.h"
#include "host/host.h"
#include "host/activity_record.h"
#include "logs/log_lock.h"

namespace {

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  // A name that fills its field has no ending zero, so the view stops after N bytes at the latest.
  return std::string_view(field, strnlen(field, N));
}

// A text of at most three bytes: a zero byte ends it and the rest is zero.
void CopyShortText(uint8_t (&to)[3], const uint8_t* from) {
  std::memset(to, 0, sizeof to);
  for (int i = 0; i < 3 && from[i] != 0; ++i) to[i] = from[i];
}

void WriteRule(DoorFile& file, int count) {
  for (int i = 0; i < count; ++i) file.WriteText("\xc4");
}

// The log a HeldActivityLog keeps: its lock and the log open for appending,
// once the first record of the run came.
struct HeldLog {
  std::unique_ptr<LogLock> lock;
  DoorFile log;
};
bool holding = false;  // a HeldActivityLog stands
HeldLog held;

void AppendRecord(DoorFile& log, const ActivityRecord& record) { log.Write(&record, sizeof record); }

}  // namespace

HeldActivityLog::HeldActivityLog() { holding = true; }
HeldActivityLog::~HeldActivityLog() {
  ReleaseHeldActivityLog();
  holding = false;
}

void ReleaseHeldActivityLog() {
  // The log is closed before its lock file goes, so the next holder does not find it still open
  // here. holding is left alone: during a run the next record takes the lock and opens the log
  // anew.
  held.log.Close();
  held.lock.reset();
}

void WriteActivity(uint8_t kind, uint16_t value, const char* text) {
  ActivityRecord record{};
  record.kind = kind;
  record.value = value;
  std::snprintf(record.text, sizeof record.text, "%.36s", text ? text : "");
  std::string_view name = FieldText(CurrentUser().name);
  std::snprintf(record.name, sizeof record.name, "%.*s", static_cast<int>(name.size()),
                name.data());
  const HostDataBlock& data = HostData();
  CopyShortText(record.hostTime, data.time);
  CopyShortText(record.hostDate, data.date);
  LocalTime now{};
  HostLocalTime(&now);
  record.hour = static_cast<uint8_t>(now.hour);
  record.minute = static_cast<uint8_t>(now.minute);
  record.day = static_cast<uint8_t>(now.day);
  record.month = static_cast<uint8_t>(now.month);
  record.year = static_cast<uint8_t>(now.year - 1900);

  DoorState& door = Door();
  // Set after a failed lock: later records are dropped at once instead of each waiting for the
  // lock again.
  if (door.activityLogClosed) return;
  if (holding) {
    // Only the first record of a run, or the first after a release, gets past this test. A lock
    // that was refused stays in held, and activityLogClosed turns later records away.
    if (!held.lock) {
      held.lock = std::make_unique<LogLock>(kLockStepMs);
      if (held.lock->Held()) held.log.Open(ModulePath(kActivityLogFile).c_str(), kFileAppend);
    }
    if (held.lock->Held()) AppendRecord(held.log, record);
    else door.activityLogClosed = true;
    return;
  }
  LogLock lock(kLockStepMs);
  if (!lock.Held()) {
    door.activityLogClosed = true;
    return;
  }
  // Declared after lock, so it is destroyed first and the append is over before the lock is
  // released.
  DoorFile log(ModulePath(kActivityLogFile).c_str(), kFileAppend);
  AppendRecord(log, record);
}

namespace {

struct ViewTotals {
  long downloaded = 0;
  long uploaded = 0;
};

// Sysop records are left out only when the board asks for it and the viewer's own name is not the
// sysop's; the comparison heeds case.
bool Hidden(const ActivityRecord& record) {
  const HostConfig& config = BoardConfig();
  if (config.hideSysopActivity == 0) return false;
  std::string_view sysop = FieldText(config.sysopName);
  return FieldText(CurrentUser().name) != sysop && FieldText(record.name) == sysop;
}

// A heading is due at a change of name, or at a call start whose host time differs from the record
// before: 14,5,9 and 14,30,2 differ at the second byte. A shared zero ends the comparison because
// CopyShortText clears what follows it.
bool HeadingDue(const ActivityRecord& record, const ActivityRecord& previous) {
  if (FieldText(record.name) != FieldText(previous.name)) return true;
  if (record.kind != kActivityCallStart) return false;
  for (int i = 0; i < 3; ++i) {
    if (record.hostTime[i] != previous.hostTime[i]) return true;
    if (record.hostTime[i] == 0) break;
  }
  return false;
}

void WriteHeading(DoorFile& display, const ActivityRecord& record, bool dayFirst) {
  int first = dayFirst ? record.day : record.month;
  int second = dayFirst ? record.month : record.day;
  // The record keeps the year less 1900; the column shows it in two digits.
  display.WriteFormatted(
            "\x05(\x02%02d\x05:\x02%02d\x05) (\x02%02d\x05/\x02%02d\x05/\x02%02d\x05)  ",
            record.hour, record.minute, first, second, record.year % 100);
  // Names and addressees were typed by callers: shown harmlessly.
  std::string name = ShownText(FieldText(record.name));
  display.WriteFormatted("\x06%s\n", name.c_str());
}

void WriteEntry(DoorFile& display, const ActivityRecord& record, ViewTotals& totals) {
  int value = record.value;
  switch (record.kind) {
    case kActivityPacket:
      display.WriteFormatted("                    \x05\xfe\x07 Downloaded \x03%d\x07 Msgs\n", value);
      totals.downloaded += value;
      break;
    case kActivityReply: {
      std::string text = ShownText(FieldText(record.text));
      display.WriteFormatted("                    \x05\xfe\x07 Msg to \x03%-36s\x07 (Area \x03%d\x07)\n",
                             text.c_str(), value);
      // One record stands for one reply, while a packet record carries its message count in value.
      totals.uploaded += 1;
      break;
    }
    case kActivityAreaDropped:
      display.WriteFormatted("                    \x05\xfe\x07 Area \x03%d\x07 Dropped\n", value);
      break;
    case kActivityAreaAdded:
      display.WriteFormatted("                    \x05\xfe\x07 Area \x03%d\x07 Added\n", value);
      break;
    // A call start has no line of its own; it shows only through the heading it may cause.
    default:
      break;
  }
}

// Writes the whole listing into the display file; the lock is held.
void WriteListing(DoorFile& display) {
  const HostConfig& config = BoardConfig();
  bool dayFirst = config.dateDayFirst != 0;
  display.WriteText("\x0c\n\x0c\x07View Velquin Logfile\n");
  WriteRule(display, 20);
  display.WriteText("\n\x03 hh:mm   ");
  display.WriteText(dayFirst ? "dd/mm/yy" : "mm/dd/yy");
  display.WriteText("            data\n\x04");
  WriteRule(display, 79);
  display.WriteText("\n");

  ViewTotals totals;
  DoorFile log(ModulePath(kActivityLogFile).c_str(), kFileRead);
  ActivityRecord previous{};
  ActivityRecord record{};
  // A short read ends the listing, be it the end of the log, an error or a last record cut off.
  while (log.Read(&record, sizeof record) == static_cast<int>(sizeof record)) {
    if (!Hidden(record)) {
      if (HeadingDue(record, previous)) WriteHeading(display, record, dayFirst);
      WriteEntry(display, record, totals);
    }
    // Hidden records are kept here too: after a stretch of them the next shown name differs from
    // the sysop's and gets its heading again.
    previous = record;
  }
  log.Close();

  display.WriteText("\x04");
  WriteRule(display, 79);
  display.WriteFormatted(
            "\x07  Total Msgs Downloaded : \x06#%ld\x07       Total Msgs Uploaded : \x06#%ld\x07\n",
            totals.downloaded, totals.uploaded);
  display.WriteText("\n\x07Press \x03[Enter]\x07 to continue. \t");
}

}  // namespace

void ActivityViewer() {
  HostPrintf("\x0c\n\x07Please Wait...");
  const HostConfig& config = BoardConfig();
  char displayPath[160];
  // The node number keeps nodes that view at once apart: node 3 writes VELQ$$3.ANS.
  std::snprintf(displayPath, sizeof displayPath, "%.*sVELQ$$%d.ANS",
                static_cast<int>(strnlen(config.displayDirectory, sizeof config.displayDirectory)),
                config.displayDirectory, HostData().nodeNumber);
  {
    // The lock is held only while the log is read, not while the caller reads.
    LogLock lock(kLockStepMs);
    DoorFile display(displayPath, kFileCreateText);
    if (!display.IsOpen()) {
      HostPrintf("\n\n\x11* ERROR \x07: The log could not be shown.\n\n"
                 "\x07Press \x03[Enter]\x07 to continue. \t");
      return;
    }
    WriteListing(display);
  }

  DoorFile display(displayPath, kFileReadText);
  HostMoreReset();
  char line[255];  // a longer line is shown in pieces of 254 characters
  while (display.ReadLine(line, sizeof line)) {
    // Passed through %s, so a percent sign in a logged name is not taken as a format.
    HostPrintf("%s", line);
    if (HostMoreCheck() == 0) break;
  }
  display.Close();
  HostFileDelete(displayPath);
}
