/*
 * Converts a readable list of transfer protocols into the binary table of fixed-size records. The
 * text is parsed line by line into entries, each value being checked as it is stored, and only
 * when the whole text is good are the entries encoded and written. Errors travel up as one line of
 * text, gaining the line number in the parser and the file's path in the writer, until the command
 * prints them. The old table is replaced by a rename as the last step.
 */
#include "board/programs/protocol_file.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "board/config/board_text.h"
#include "board/config/command_usage.h"
#include "board/dos/whole_file.h"

namespace board {

namespace {

using namespace protocol_record;

// "\r" counts as blank because getline leaves it on the lines of a text with DOS line ends.
std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Has no bound of its own and writes no terminator: the caller must cut text to fit its field and
// start from a zeroed record.
void PutText(ProtocolRecord& record, size_t offset, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) record[offset + i] = static_cast<uint8_t>(text[i]);
}

// Letters C (control file), O (offered), D (disabled), H (hidden), or a
// number 0..255.
bool ParseFlags(const std::string& value, uint8_t& flags) {
  // The first character decides the form, so digits and letters cannot be mixed: "3" and "CO" both
  // give 3, but "3C" is refused.
  if (value.empty()) return false;
  if (std::isdigit(static_cast<unsigned char>(value[0]))) {
    for (char c : value) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    // The length is tested first, which keeps stoi from overflowing on a long run of digits; it
    // also refuses "0255".
    if (value.size() > 3 || std::stoi(value) > 255) return false;
    flags = static_cast<uint8_t>(std::stoi(value));
    return true;
  }
  // Letters replace the entry's default instead of adding to it, so "C" alone gives 1 and the
  // offered bit is lost unless "O" is written too.
  flags = 0;
  for (char c : value) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'C': flags |= kProtocolControlFile; break;
      case 'O': flags |= kProtocolOffered; break;
      case 'D': flags |= kProtocolDisabled; break;
      case 'H': flags |= kProtocolHidden; break;
      case ' ': case ',': break;
      default: return false;
    }
  }
  return true;
}

struct TextField {
  const char* key;
  std::string ProtocolEntry::*field;
  size_t size;  // the record's bytes, the terminator included
};

// Settings stored as plain text, each paired with its member and record size; a new one needs a
// row here and a PutText call in EncodeProtocol.
const TextField kTextFields[] = {
    {"name", &ProtocolEntry::name, kNameSize},
    {"log", &ProtocolEntry::logFile, kLogFileSize},
    {"control", &ProtocolEntry::controlFile, kControlFileSize},
    {"command", &ProtocolEntry::downloadCommand, kDownloadCommandSize},
    {"keyword", &ProtocolEntry::downloadKeyword, kDownloadKeywordSize},
};

// Sets one key of entry; "" when it was fine, else what is wrong.
std::string SetKey(ProtocolEntry& entry, const std::string& key, const std::string& value) {
  for (const TextField& field : kTextFields) {
    if (key != field.key) continue;
    // A value as long as the field would leave no byte for the terminating zero, so a name may
    // have at most 49 characters.
    if (value.size() >= field.size)
      return key + " is longer than " + std::to_string(field.size - 1) + " characters";
    if (HasControlBytes(value)) return key + " holds a control character";
    entry.*field.field = value;
    return "";
  }
  if (key == "key") {
    // isgraph refuses blanks and control characters; a key that passes is never 0, which lets
    // finishBlock take 0 to mean that none was given.
    if (value.size() != 1 || !std::isgraph(static_cast<unsigned char>(value[0])) || value == "-")
      return "key must be one character other than \"-\"";
    entry.key = value[0];
    return "";
  }
  if (key == "flags") {
    if (!ParseFlags(value, entry.flags)) return "flags must be letters of C, O, D, H or a number 0..255";
    return "";
  }
  if (key == "efficiency") {
    // Five digits at most keep stol in range before the comparison with 65535.
    bool digits = !value.empty() && value.size() <= 5;
    for (char c : value) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits || std::stol(value) > 65535) return "efficiency must be a number 0..65535";
    entry.efficiency = static_cast<uint16_t>(std::stol(value));
    return "";
  }
  return "unknown setting \"" + key + "\"";
}

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(std::string& error, int line, const std::string& what) {
  error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

ProtocolRecord EncodeProtocol(const ProtocolEntry& entry) {
  // The zeroed record supplies every text's terminator and the bytes no field covers. Each text is
  // cut to one byte less than its field, so an entry that did not come through the parser cannot
  // run into the next field.
  ProtocolRecord record{};
  PutText(record, kName, entry.name.substr(0, kNameSize - 1));
  record[kKey] = static_cast<uint8_t>(entry.key);
  record[kFlags] = entry.flags;
  PutText(record, kLogFile, entry.logFile.substr(0, kLogFileSize - 1));
  PutText(record, kControlFile, entry.controlFile.substr(0, kControlFileSize - 1));
  PutText(record, kDownloadCommand, entry.downloadCommand.substr(0, kDownloadCommandSize - 1));
  // Low byte first: 1000 (0x03E8) is stored as E8 03.
  record[kEfficiency] = static_cast<uint8_t>(entry.efficiency & 0xFF);
  record[kEfficiency + 1] = static_cast<uint8_t>(entry.efficiency >> 8);
  PutText(record, kDownloadKeyword, entry.downloadKeyword.substr(0, kDownloadKeywordSize - 1));
  return record;
}

bool ParseProtocolText(const std::string& text, std::vector<ProtocolEntry>& entries,
                       std::string& error) {
  entries.clear();
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  int blockLine = 0;
  // A block has no end mark, so it is checked when the next name= line comes and once more at the
  // end of the text. The error names the line the block began on. With no entries it succeeds, so
  // a text of comments alone gives an empty table.
  auto finishBlock = [&]() {
    if (entries.empty()) return true;
    if (entries.back().key == 0) return Fail(error, blockLine, "protocol without key=");
    return true;
  };
  while (std::getline(lines, raw)) {
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Only the first "=" splits the line, so a command may hold more of them.
    size_t equals = line.find('=');
    if (equals == std::string::npos) return Fail(error, number, "expected key=value");
    std::string key = Lower(Trim(line.substr(0, equals)));
    std::string value = Trim(line.substr(equals + 1));
    if (key == "name") {
      if (!finishBlock()) return false;
      if (value.empty()) return Fail(error, number, "name is empty");
      entries.emplace_back();
      blockLine = number;
    } else if (entries.empty()) {
      return Fail(error, number, "a protocol starts with name=");
    }
    // The name= line comes through here as well, which is how the new entry gets its name. A
    // setting given twice in a block keeps the later value.
    std::string problem = SetKey(entries.back(), key, value);
    if (!problem.empty()) return Fail(error, number, problem);
  }
  return finishBlock();
}

bool WriteProtocolFile(const std::string& textPath, const std::string& proPath, std::string& error) {
  std::string text;
  if (!ReadWholeFile(textPath, text, error)) return false;
  std::vector<ProtocolEntry> entries;
  if (!ParseProtocolText(text, entries, error)) {
    error = textPath + ": " + error;
    return false;
  }
  // The temporary stands beside the target, since a rename cannot cross file systems.
  std::string temporary = proPath + ".new";
  std::string table;
  for (const ProtocolEntry& entry : entries) {
    ProtocolRecord record = EncodeProtocol(entry);
    table.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  if (!WriteWholeFile(temporary, table, error)) {
    ::unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), proPath.c_str()) != 0) {
    // errno is read before the unlink, which could overwrite it.
    error = SystemError(proPath, "cannot be replaced", errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

const char* ProtocolsUsage() { return "usage: velquin-board protocols TEXT PROTOCOL.PRO"; }

int RunProtocolCommand(int argc, char** argv) {
  // argc counts the subcommand's name, so 3 means exactly two operands.
  if (argc != 3) return UsageError("protocols", "give the text and the PROTOCOL.PRO to write", ProtocolsUsage());
  for (int i = 1; i < argc; ++i)
    if (IsOptionLike(argv[i])) return UsageError("protocols", "unknown option: " + std::string(argv[i]), ProtocolsUsage());
  std::string error;
  if (!WriteProtocolFile(argv[1], argv[2], error)) {
    std::fprintf(stderr, "velquin-board protocols: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace board
