// Helpers for the packet tests: build the loose packet files as the
// command does, and read them back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "areas/area_filter.h"
#include "areas/selection_summary.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "host/door_file.h"
#include "qwk/control_files.h"
#include "qwk/message_export.h"
#include "qwk/packet_name.h"
#include "qwk/qwk_format.h"

namespace packet_test {

// DOOR.ID, CONTROL.DAT and the messages (and TOREADER.EXT with the QWKE
// key), as the command writes them before it packs; false when the build
// stopped.
inline bool BuildPacketFiles() {
  PacketName packet{};
  if (!ReadPacketName(packet)) return false;
  ShowSelectionSummary(0);
  WriteDoorId();
  bool listAll = ReadListAll();
  DoorFile control;
  if (!WriteControlHead(control, packet, listAll)) return false;
  if (ExportMessages(control, listAll, ConfigSaysYes(kKeyQwke), packet.serial) != ExportResult::kDone)
    return false;
  WriteControlTail(control);
  return true;
}

inline void Select(std::initializer_list<int> areas) {
  for (int area : areas) SetAreaBit(area, true);
}

// One message of MESSAGES.DAT: its header block, its text bytes (without
// the zero fill) and the block its header stands at.
struct PacketMessage {
  std::string header;
  std::string text;
  uint32_t block;
};

inline std::vector<PacketMessage> MessagesOf(const std::string& file) {
  std::vector<PacketMessage> messages;
  for (size_t at = qwk::kBlockSize; at + qwk::kBlockSize <= file.size();) {
    std::string header = file.substr(at, qwk::kBlockSize);
    size_t blocks = std::stoul(header.substr(116, 6));
    std::string text = file.substr(at + qwk::kBlockSize, (blocks - 1) * qwk::kBlockSize);
    text.erase(text.find_last_not_of('\0') + 1);
    messages.push_back({header, text, static_cast<uint32_t>(at / qwk::kBlockSize + 1)});
    at += blocks * qwk::kBlockSize;
  }
  return messages;
}

inline std::string Block(const std::string& messages, int number) {
  return messages.substr(static_cast<size_t>(number - 1) * qwk::kBlockSize, qwk::kBlockSize);
}

// A packet map's bytes as the door keeps them: "VQPM", the packet's number,
// then the area and the number in it of each message of the packet, each
// field four bytes, little-endian.
inline std::string PacketMapBytes(uint32_t packet, const std::vector<std::pair<int, long>>& messages) {
  std::string map = "VQPM";
  auto put = [&map](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) map += static_cast<char>(value >> shift);
  };
  put(packet);
  for (const auto& [area, number] : messages) {
    put(static_cast<uint32_t>(area));
    put(static_cast<uint32_t>(number));
  }
  return map;
}

// The CR LF lines of a text file.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace packet_test
