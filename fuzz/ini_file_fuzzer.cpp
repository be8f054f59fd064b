// INI files such as VELQUIN.INI: the input is the file, then a key and a
// value parted by the piece mark. Every key the door reads is read with
// the buffer size it uses, then the key is written with the value.
//
// Beyond the sanitizers: a value read fits its buffer; keys are found
// without regard to case; a write that succeeds reads back and leaves
// every other key as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/config/ini_file.h"
#include "door/config_keys.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr ConfigKey kDoorKeys[] = {
    kKeyArchiver, kKeyIntro,  kKeyEnd,   kKeyDownload, kKeyUploadPath, kKeyCut,
    kKeyId,       kKeySerial, kKeyWhere, kKeyPhone,    kKeyAllAreas,   kKeyNewFiles,
    kKeyBulletins, kKeyAnsi,  kKeyCount, {"Reader1", 70}, {"Reader9Des", 70},
};

const std::string& Base() {
  static const std::string base = fuzz::ScratchDirectory() + "VELQUIN";
  return base;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Reads key with a buffer of size bytes; "<missing>" when it is not there.
std::string Read(const std::string& key, int size) {
  std::vector<char> buffer(static_cast<size_t>(size), '\x55');
  bool found = board::IniRead(Base(), key, buffer.data(), size);
  size_t length = strnlen(buffer.data(), buffer.size());
  fuzz::Require(length < buffer.size(), "a value read is zero-ended inside its buffer");
  if (!found) {
    fuzz::Require(length == 0, "a missing key leaves the buffer empty");
    return "<missing>";
  }
  return std::string(buffer.data(), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = fuzz::Pieces(data, size, 3);
  fuzz::WriteFile(Base() + ".INI", pieces[0]);
  std::string key = fuzz::AsPassed(pieces[1]);
  std::string value = fuzz::AsPassed(pieces[2]);

  std::map<std::string, std::string> before;
  for (const ConfigKey& door : kDoorKeys) before[door.name] = Read(door.name, door.bufferSize);
  std::string asRead = Read(key, 256);
  fuzz::Require(Read(fuzz::Flipped(key), 256) == asRead, "keys are found without regard to case");
  Read(key, 1);

  if (!board::IniWrite(Base(), key, value)) return 0;
  fuzz::Require(Read(key, 8192) == Trimmed(value), "a value written reads back");
  for (const ConfigKey& door : kDoorKeys) {
    if (SameIgnoringCase(door.name, Trimmed(key))) continue;
    fuzz::Require(Read(door.name, door.bufferSize) == before[door.name],
                  "writing one key leaves the others as they were");
  }
  return 0;
}
