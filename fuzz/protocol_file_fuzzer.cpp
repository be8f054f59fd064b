// PROTOCOL.PRO, in both its forms. The input is read as the readable text
// that "velquin-board protocols" turns into records; those records (or,
// when the text does not parse, the input's own bytes as a binary file)
// are then the board's PROTOCOL.PRO, and the door's download menu sends a
// file by it to a remote caller. The caller presses the input's last byte,
// else the first protocol's key. No protocol program runs (see
// OutsidePrograms): its exit status and the Download setting come from the
// input's length.
//
// Beyond the sanitizers: every text field of a parsed protocol comes out of
// its record as the door reads it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/programs/protocol_file.h"
#include "fuzz/fuzz_support.h"
#include "tests/harness/door_session.h"
#include "transfer/protocol_record.h"
#include "transfer/send_file.h"

namespace {

harness::FixtureBoard& Board() {
  static harness::FixtureBoard board;
  return board;
}

// The door's reading of one record agrees with what the board encoded.
void RequireDoorReadsEntry(const board::ProtocolEntry& entry, const ProtocolRecord& record) {
  fuzz::Require(ProtocolText(record.name) == entry.name && record.hotKey == entry.key &&
                    record.flags == entry.flags && ProtocolText(record.logFile) == entry.logFile &&
                    ProtocolText(record.controlFile) == entry.controlFile &&
                    ProtocolText(record.downloadCommand) == entry.downloadCommand &&
                    record.efficiency == entry.efficiency &&
                    ProtocolText(record.downloadKeyword) == entry.downloadKeyword,
                "the door reads each field as the text gave it");
}

// The board's PROTOCOL.PRO for the input: the parsed text's records, or the
// input's bytes.
std::string ProtocolFile(const std::string& input) {
  std::vector<board::ProtocolEntry> entries;
  std::string error;
  if (!board::ParseProtocolText(input, entries, error)) return input;
  std::string file;
  for (const board::ProtocolEntry& entry : entries) {
    board::ProtocolRecord encoded = board::EncodeProtocol(entry);
    ProtocolRecord record;
    static_assert(sizeof record == sizeof encoded);
    std::memcpy(&record, encoded.data(), sizeof record);
    RequireDoorReadsEntry(entry, record);
    file.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  return file;
}

// A log or control file that names a directory becomes none: the door
// deletes and writes these files, and a made-up path must not reach
// outside the board.
void KeepFilesInTheNode(std::string& file) {
  for (size_t at = 0; at + sizeof(ProtocolRecord) <= file.size(); at += sizeof(ProtocolRecord)) {
    ProtocolRecord record;
    std::memcpy(&record, file.data() + at, sizeof record);
    for (char* field : {record.logFile, record.controlFile}) {
      std::string_view text(field, strnlen(field, 60));
      if (text.find_first_of("/\\") != std::string_view::npos || text.find("..") != std::string_view::npos)
        std::memset(field, 0, 60);
    }
    std::memcpy(file.data() + at, &record, sizeof record);
  }
}

// The caller's keys: the input's last byte, every hot key in the file and
// Back, then Enter; again and again, since a tab in a name the menu shows
// waits for an Enter and takes every key before it.
harness::Script Keys(const std::string& input, const std::string& file) {
  std::string group;
  if (!input.empty()) group += input.back();
  for (size_t at = 0; at + sizeof(ProtocolRecord) <= file.size(); at += sizeof(ProtocolRecord))
    group += file[at + offsetof(ProtocolRecord, hotKey)];
  group += "-\r";
  harness::Script script;
  for (int i = 0; i < 400; ++i) script.Keys(group);
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string file = ProtocolFile(input);
  KeepFilesInTheNode(file);

  harness::FixtureBoard& board = Board();
  fuzz::WriteFile(board.Dir() + "system/PROTOCOL.PRO", file);
  fuzz::WriteFile(board.Dir() + "module/VELQUIN.INI", (size & 2) ? "Download=LOG\r\n" : "");
  fuzz::WriteFile(board.Dir() + "node1/PACKET.QWK", std::string(2048, 'Q'));
  fuzz::OutsidePrograms programs;
  programs.protocolExitCode = size & 1;
  harness::DoorSession call(board, {.speed = 38400});
  call.Run(
      [&] {
        fuzz::StandInForOutsidePrograms(programs);
        SendFile("PACKET.QWK", "");
      },
      Keys(input, file));
  return 0;
}
