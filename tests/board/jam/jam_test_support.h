// Small helpers for the message-base tests: a temporary board directory with
// areas made by hand, files read and written whole, little-endian fields.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board/config/board_config.h"

namespace jamtest {

// Owns one fresh directory under /tmp for its lifetime; the destructor deletes it with every base
// and work file in it.
class TempBoard {
 public:
  TempBoard() {
    char pattern[] = "/tmp/velquin-jam-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    dir_ = mkdtemp(pattern);
    // The closing slash lets callers append a file name or stem directly.
    dir_ += "/";
    config.boardDirectory = dir_;
    config.networkAddress = "2:280/464";
  }
  ~TempBoard() {
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Dir() const { return dir_; }

  // Adds an area whose base is <dir>/<stem>.
  board::AreaConfig& AddArea(int number, const std::string& stem) {
    board::AreaConfig area;
    area.number = number;
    area.name = "Area " + std::to_string(number);
    area.qwkTag = "AREA" + std::to_string(number);
    area.basePath = dir_ + stem;
    config.areas.push_back(area);
    // The reference points into the vector, so finish setting its fields before adding another
    // area, which may move them.
    return config.areas.back();
  }
  std::string Stem(const std::string& stem) const { return dir_ + stem; }

  board::BoardConfig config;

 private:
  std::string dir_;
};

// A file that can't be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  // An existing file is emptied and refilled, not replaced, so descriptors already open on it see
  // the new bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Goes from the highest byte down: 01 02 00 00 gives 0x0201, or 513. The unsigned cast stops
  // bytes from 0x80 up being sign-extended.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}
inline uint16_t U16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                               (static_cast<uint8_t>(bytes.at(at + 1)) << 8));
}
// Overwrites four bytes that must already exist; at() throws rather than growing the string.
inline void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline std::string LE32(uint32_t value) {
  std::string bytes(4, '\0');
  PutU32(bytes, 0, value);
  return bytes;
}
inline std::string LE16(uint16_t value) {
  // Braces make a string of these two characters; parentheses would mean a count and a fill
  // character.
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

}  // namespace jamtest
