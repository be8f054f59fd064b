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

struct ProtocolSpec {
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
                           const std::vector<ProtocolSpec>& specs) {
  std::string bytes;
  for (const ProtocolSpec& spec : specs) {
    ProtocolRecord record;
    std::memset(&record, 0, sizeof record);
    std::snprintf(record.name, sizeof record.name, "%s", spec.name.c_str());
    record.hotKey = spec.hotKey;
    record.flags = spec.flags;
    std::snprintf(record.logFile, sizeof record.logFile, "%s", spec.logFile.c_str());
    std::snprintf(record.controlFile, sizeof record.controlFile, "%s", spec.controlFile.c_str());
    std::snprintf(record.downloadCommand, sizeof record.downloadCommand, "%s", spec.command.c_str());
    record.efficiency = spec.efficiency;
    std::snprintf(record.downloadKeyword, sizeof record.downloadKeyword, "%s", spec.keyword.c_str());
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  board.WriteFile("system/PROTOCOL.PRO", bytes);
}

}  // namespace protocol_test
