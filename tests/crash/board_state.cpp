/*
 * Takes snapshots of a board's messages, user file, last-read pointers and activity log, and
 * compares two of them. TakeState reads everything into a BoardState, and CompareStates hands the
 * states from before and after to one comparison for each kind of data. MayChange says which
 * differences are allowed; the others become faults in Findings, which gathers them so that one
 * trial can report several. CheckAllPosted and CheckPostedWhole need only one snapshot and look
 * for given subjects in one area.
 */
#include "tests/crash/board_state.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_reader.h"
#include "board/msgbase/message_base.h"
#include "host/activity_record.h"

namespace crash {

namespace {

// A file that cannot be opened gives an empty string, not an error. A vanished user file therefore
// shows up in CompareUsers as 0 records where there were some before.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every present message of a base, by number.
bool ReadArea(const std::string& stem, std::map<uint32_t, StoredMessage>& messages, std::string& error) {
  board::jam::Reader reader;
  board::jam::Status status = reader.Open(stem);
  board::jam::Message message;
  std::string text;
  // The loop ends at the first failed read, but the messages read up to then stay in the map.
  // Slots count from 0 and numbers from the base's first number, so with a first number of 1, slot
  // 2 is message 3.
  for (uint32_t slot = 0; status.ok() && slot < reader.SlotCount(); ++slot) {
    bool present = false;
    uint32_t number = reader.Base().baseMsgNum + slot;
    status = reader.ReadNumber(number, message, present);
    if (!status.ok() || !present) continue;
    status = reader.ReadText(message.fixed, text);
    // The zero bytes keep the fields apart, so that text moved from the end of one field to the
    // start of the next still changes the crc.
    std::string key = message.Find(board::jam::kSenderName) + '\0' +
                      message.Find(board::jam::kReceiverName) + '\0' +
                      message.Find(board::jam::kSubject) + '\0' + text;
    // A text without a carriage return counts as all first line, and the body is then empty.
    // Otherwise the body starts at the return itself: for "Re\rHi" firstLine is 2 and the crc
    // covers the return and "Hi".
    const size_t firstLine = std::min(text.find('\r'), text.size());
    messages[number] = {message.Find(board::jam::kSubject), board::jam::Crc(key),
                        board::jam::Crc(text.substr(firstLine))};
  }
  // Appended and not assigned, because TakeState passes the same string for each area and ignores
  // the returned bool.
  if (!status.ok()) error += status.message() + "; ";
  return status.ok();
}

constexpr size_t kUserBytes = sizeof(UserRecord);

// The index counts from 0 and must lie within the file. The length is bounded by the field, since
// a name that fills it has no terminating zero.
std::string UserName(const std::string& users, size_t index) {
  const char* name = users.data() + index * kUserBytes;
  return std::string(name, strnlen(name, sizeof(UserRecord::name)));
}

}  // namespace

// Works in two passes: the old messages are looked up in the new state, then the new numbers are
// held against the old state and the allowed subjects. Numbers identify old messages and subjects
// identify new ones, so the subjects used within an area must differ from each other.
void CompareMessages(const BoardState& before, const BoardState& after, const MayChange& may,
                     Findings& findings) {
  for (const auto& [area, was] : before.areas) {
    auto now = after.areas.find(area);
    for (const auto& [number, message] : was) {
      // An area absent from the later state loses each of its messages, and a message whose number
      // now holds other contents counts as lost too.
      bool kept = now != after.areas.end() && now->second.count(number) &&
                  now->second.at(number).crc == message.crc;
      if (kept) continue;
      ++findings.lost;
      findings.Fault("area " + std::to_string(area) + ": message " + std::to_string(number) + " (\"" +
                     message.subject + "\") lost or changed");
    }
  }
  for (const auto& [area, messages] : after.areas) {
    // Stands in for an area the earlier state does not have. It is static so that the reference
    // below can bind to it without a copy.
    static const std::map<uint32_t, StoredMessage> kNone;
    const auto& was = before.areas.count(area) ? before.areas.at(area) : kNone;
    std::set<std::string> seen;
    // Starting from the old subjects lets a repeated post be caught even when its first copy dates
    // from before the kill. With "A" old and "B" posted twice, the first B goes on to the check of
    // allowed subjects and the second counts as doubled.
    for (const auto& [number, message] : was) seen.insert(message.subject);
    auto allowed = may.subjects.find(area);
    for (const auto& [number, message] : messages) {
      if (was.count(number)) continue;
      const std::string where = "area " + std::to_string(area) + ": message " +
                                std::to_string(number) + " (\"" + message.subject + "\")";
      if (!seen.insert(message.subject).second) {
        ++findings.doubled;
        findings.Fault(where + " stands there twice");
      } else if (allowed == may.subjects.end() || !allowed->second.count(message.subject)) {
        findings.Fault(where + " was posted by nobody");
      }
    }
  }
}

namespace {

void CompareUsers(const BoardState& before, const BoardState& after, const MayChange& may,
                  Findings& findings) {
  if (after.users.size() % kUserBytes != 0) {
    findings.Fault("users.dat: " + std::to_string(after.users.size()) + " bytes, not whole records");
    return;
  }
  // Records are paired by position below, which works only when both files have the same length.
  if (after.users.size() != before.users.size()) {
    findings.Fault("users.dat: " + std::to_string(after.users.size() / kUserBytes) + " records, " +
                   std::to_string(before.users.size() / kUserBytes) + " before");
    return;
  }
  // For callers other than the trial caller only the name is compared, so the rest of their
  // records may change.
  for (size_t i = 0; i < after.users.size() / kUserBytes; ++i) {
    std::string name = UserName(before.users, i);
    if (UserName(after.users, i) != name) {
      findings.Fault("users.dat: record " + std::to_string(i + 1) + " now names \"" +
                     UserName(after.users, i) + "\", was \"" + name + "\"");
      continue;
    }
    // The killed call never stored its caller: his record stays the old one.
    if (name == kTrialCaller && !may.callsEnded &&
        after.users.compare(i * kUserBytes, kUserBytes, before.users, i * kUserBytes, kUserBytes) != 0)
      findings.Fault("users.dat: the killed caller's record is neither the old one nor one he stored");
  }
}

void ComparePointers(const BoardState& before, const BoardState& after, const MayChange& may,
                     Findings& findings) {
  for (int area = kFirstPacketArea; area <= kLastPacketArea; ++area) {
    uint32_t was = before.pointers[area], now = after.pointers[area];
    // Each area is judged by itself, so one pointer may be old while another is new. A value in
    // between is a fault even when the new one is allowed.
    if (now == was || (may.packetPointers && now == kPacketAreaMessages)) continue;
    findings.Fault("area " + std::to_string(area) + ": last-read pointer " + std::to_string(now) +
                   ", neither the old " + std::to_string(was) + " nor the new " +
                   std::to_string(kPacketAreaMessages));
  }
}

bool KnownCaller(const char* name) {
  // Comparing at most the size of the field keeps the read inside the record when the name has no
  // terminating zero.
  for (const char* caller : {kTrialCaller, kNextCaller, kBuildingCaller, kLogReader})
    if (std::strncmp(name, caller, sizeof(ActivityRecord::name)) == 0) return true;
  return false;
}

void CompareActivity(const BoardState& before, const BoardState& after, Findings& findings) {
  const std::string& log = after.activity;
  if (log.size() % sizeof(ActivityRecord) != 0)
    findings.Fault("VELQUIN.DAT: " + std::to_string(log.size()) + " bytes, not whole records");
  // A log shorter than before fails here as well, because the comparison then has fewer bytes on
  // one side.
  if (log.compare(0, before.activity.size(), before.activity) != 0) {
    findings.Fault("VELQUIN.DAT: records written before the kill changed");
    return;
  }
  // Only records added since the first snapshot are examined. The condition leaves out an
  // incomplete record at the end, which the size check has already reported.
  for (size_t at = before.activity.size(); at + sizeof(ActivityRecord) <= log.size(); at += sizeof(ActivityRecord)) {
    ActivityRecord record;
    // Copied out because bytes inside a string need not be aligned for the record type.
    std::memcpy(&record, log.data() + at, sizeof record);
    if (record.kind > 4 || !KnownCaller(record.name))
      findings.Fault("VELQUIN.DAT: record " + std::to_string(at / sizeof record + 1) + " is damaged");
  }
}

}  // namespace

BoardState TakeState(const CrashBoard& board) {
  BoardState state;
  // Indexing the map creates an entry for each configured area, even one that is empty or could
  // not be read.
  for (const board::AreaConfig& area : board.Config().areas)
    ReadArea(area.basePath, state.areas[area.number], state.error);
  state.users = ReadWhole(board.Config().userFile);
  board::MessageBase base(board.Config());
  // Indexed by area number, hence one more than the last area. Entries below the first packet area
  // stay 0 and are not compared.
  state.pointers.assign(kLastPacketArea + 1, 0);
  for (int area = kFirstPacketArea; area <= kLastPacketArea; ++area)
    state.pointers[area] = base.GetLastRead(static_cast<uint16_t>(area), board.UserNumber(kTrialCaller), kTrialCaller);
  state.activity = ReadWhole(board.Dir() + "module/" + kActivityLogFile);
  return state;
}

void CompareStates(const BoardState& before, const BoardState& after, const MayChange& may,
                   Findings& findings) {
  // The comparisons still run after this, so messages the reader could not reach are reported as
  // lost as well.
  if (!after.error.empty()) findings.Fault("the reader meets damage: " + after.error);
  CompareMessages(before, after, may, findings);
  CompareUsers(before, after, may, findings);
  ComparePointers(before, after, may, findings);
  CompareActivity(before, after, findings);
}

void CheckAllPosted(const BoardState& state, int area, const std::vector<std::string>& subjects,
                    Findings& findings) {
  // Stays empty when the area is not in the state, so every subject is then reported as never
  // posted.
  std::set<std::string> posted;
  if (state.areas.count(area))
    for (const auto& [number, message] : state.areas.at(area)) posted.insert(message.subject);
  for (const std::string& subject : subjects) {
    if (posted.count(subject)) continue;
    ++findings.lost;
    findings.Fault("area " + std::to_string(area) + ": \"" + subject + "\" never posted");
  }
}

// A subject that is not in the area passes here, since only CheckAllPosted asks for its presence.
// One crc can serve all the subjects because the first line is left out of it.
void CheckPostedWhole(const BoardState& state, int area, const std::vector<std::string>& subjects,
                      uint32_t wholeBodyCrc, Findings& findings) {
  if (!state.areas.count(area)) return;
  const std::set<std::string> wanted(subjects.begin(), subjects.end());
  for (const auto& [number, message] : state.areas.at(area))
    if (wanted.count(message.subject) && message.bodyCrc != wholeBodyCrc)
      findings.Fault("area " + std::to_string(area) + ": message " + std::to_string(number) + " (\"" +
                     message.subject + "\") is not the whole reply");
}

}  // namespace crash
