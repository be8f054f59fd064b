// PROTOCOL.PRO: the board's transfer protocols, a plain sequence of
// 670-byte records with no header, and the readable text it is written from.
//
// Text form (docs/protocols.md): one block per protocol, each starting with
// a "name=" line; "key=value" lines (key names without regard to case);
// blank lines and lines starting with "#" or ";" are ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

inline constexpr size_t kProtocolRecordSize = 670;

// Field offsets and sizes of one record (texts zero-terminated).
namespace protocol_record {
inline constexpr size_t kName = 0, kNameSize = 50;
inline constexpr size_t kKey = 50;
inline constexpr size_t kFlags = 51;
inline constexpr size_t kLogFile = 52, kLogFileSize = 60;
inline constexpr size_t kControlFile = 112, kControlFileSize = 60;
inline constexpr size_t kDownloadCommand = 172, kDownloadCommandSize = 126;
inline constexpr size_t kEfficiency = 298;  // 16-bit little-endian
inline constexpr size_t kDownloadKeyword = 588, kDownloadKeywordSize = 40;
}  // namespace protocol_record

// Flag bits.
inline constexpr uint8_t kProtocolControlFile = 1;  // file list from the control file
inline constexpr uint8_t kProtocolOffered = 2;
inline constexpr uint8_t kProtocolDisabled = 4;      // not offered
inline constexpr uint8_t kProtocolHidden = 8;        // not offered

struct ProtocolEntry {
  std::string name;
  char key = 0;
  uint8_t flags = kProtocolOffered;
  std::string logFile;
  std::string controlFile;
  std::string downloadCommand;
  uint16_t efficiency = 0;
  std::string downloadKeyword;
};

using ProtocolRecord = std::array<uint8_t, kProtocolRecordSize>;

ProtocolRecord EncodeProtocol(const ProtocolEntry& entry);

// Parses the text form. On failure returns false and sets error to one line
// naming the line number and the problem.
bool ParseProtocolText(const std::string& text, std::vector<ProtocolEntry>& entries,
                       std::string& error);

// Reads textPath and writes proPath (through a temporary file and a rename,
// so a failure leaves the old file whole).
bool WriteProtocolFile(const std::string& textPath, const std::string& proPath, std::string& error);

// "velquin-board protocols <text> <PROTOCOL.PRO>": argv[0] is the
// subcommand's name, argv[1] the text, argv[2] the file to write. Returns
// the program's exit status (0 written, 1 failed, 2 wrong use).
int RunProtocolCommand(int argc, char** argv);
// The command's usage, for --help and a usage error.
const char* ProtocolsUsage();

}  // namespace board
