// Writes a PROTOCOL.PRO of the records a test describes.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/fixture_board.h"
#include "transfer/protocol_record.h"

// Tests name only the fields that matter to them; the rest keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace protocol_test {

// Turns a list of described protocols into the bytes of system/PROTOCOL.PRO on a test board. The
// defaults form a complete offered protocol whose program succeeds, so a test states only what it
// varies, and the records land in the file in the order of the list.
struct ProtocolEntry {
  std::string name = "Zmodem";
  char hotKey = 'Z';
  uint8_t flags = kProtocolOffered;
  std::string logFile;
  std::string controlFile;
  std::string command = "/bin/true #";
  uint16_t efficiency = 95;
  std::string keyword = "Sent";
};

inline void WriteProtocols(const harness::FixtureBoard& board,
                           const std::vector<ProtocolEntry>& entries) {
  std::string bytes;
  for (const ProtocolEntry& entry : entries) {
    ProtocolRecord record;
    // Clears the fields not set below and the bytes behind short strings, which would otherwise be
    // written as whatever the stack held.
    std::memset(&record, 0, sizeof record);
    // snprintf cuts a text that is too long and still ends it with a zero, so no field can run
    // into its neighbour.
    std::snprintf(record.name, sizeof record.name, "%s", entry.name.c_str());
    record.hotKey = entry.hotKey;
    record.flags = entry.flags;
    std::snprintf(record.logFile, sizeof record.logFile, "%s", entry.logFile.c_str());
    std::snprintf(record.controlFile, sizeof record.controlFile, "%s", entry.controlFile.c_str());
    std::snprintf(record.downloadCommand, sizeof record.downloadCommand, "%s", entry.command.c_str());
    record.efficiency = entry.efficiency;
    std::snprintf(record.downloadKeyword, sizeof record.downloadKeyword, "%s", entry.keyword.c_str());
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  board.WriteFile("system/PROTOCOL.PRO", bytes);
}

}  // namespace protocol_test
