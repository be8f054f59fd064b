#include "board/programs/reply_packet_name.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace board {

namespace {

// The ZIP records read here: the end of the central directory and the
// central directory's file headers, little-endian fields.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kFileHeaderSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kFileHeaderSize = 46;
constexpr size_t kLongestComment = 0xFFFF;
constexpr size_t kMostEntries = 4096;  // a reply packet holds a handful

uint32_t Little(std::string_view bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Where the end record stands: searched from the back, past a comment.
std::optional<size_t> EndRecord(std::string_view archive) {
  if (archive.size() < kEndSize) return std::nullopt;
  size_t last = archive.size() - kEndSize;
  size_t first = last > kLongestComment ? last - kLongestComment : 0;
  for (size_t at = last + 1; at-- > first;)
    if (Little(archive, at, 4) == kEndSignature) return at;
  return std::nullopt;
}

// The names of the central directory; nullopt when it is not whole.
std::optional<std::vector<std::string>> CentralNames(std::string_view archive) {
  std::optional<size_t> end = EndRecord(archive);
  if (!end) return std::nullopt;
  size_t entries = Little(archive, *end + 10, 2);
  size_t at = Little(archive, *end + 16, 4);
  if (entries > kMostEntries) return std::nullopt;
  std::vector<std::string> names;
  for (size_t i = 0; i < entries; ++i) {
    if (at > *end || *end - at < kFileHeaderSize || Little(archive, at, 4) != kFileHeaderSignature)
      return std::nullopt;
    size_t nameLength = Little(archive, at + 28, 2);
    size_t rest = nameLength + Little(archive, at + 30, 2) + Little(archive, at + 32, 2);
    if (*end - at - kFileHeaderSize < rest) return std::nullopt;
    names.emplace_back(archive.substr(at + kFileHeaderSize, nameLength));
    at += kFileHeaderSize + rest;
  }
  return names;
}

bool EndsWithCaseBlind(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    char c = name[name.size() - ending.size() + i];
    if ((c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) != ending[i]) return false;
  }
  return true;
}

}  // namespace

bool IsPlainReplyPacketName(std::string_view name) {
  if (!EndsWithCaseBlind(name, ".REP")) return false;
  std::string_view stem = name.substr(0, name.size() - 4);
  if (stem.empty() || stem.size() > 8 || stem.front() == '-') return false;
  for (char c : stem) {
    bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && std::strchr("_-$~!#%&@^", c) == nullptr) return false;
  }
  return true;
}

std::string ReplyPacketNameOf(std::string_view archive) {
  std::optional<std::vector<std::string>> names = CentralNames(archive);
  if (!names) return {};
  std::string found;
  for (const std::string& name : *names) {
    if (!EndsWithCaseBlind(name, ".MSG")) continue;
    if (!found.empty()) return {};  // two reply files: the packet's own cannot be told
    found = name.substr(0, name.size() - 4) + ".REP";
  }
  return IsPlainReplyPacketName(found) ? found : std::string();
}

}  // namespace board
