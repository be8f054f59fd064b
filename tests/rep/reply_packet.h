// Small reply files for the tests: 128-byte blocks as a caller's reader
// writes them, with any field made wrong on purpose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace reptest {

constexpr size_t kBlock = 128;

struct Reply {
  char status = ' ';
  std::string to = "ALL";
  std::string from = "SOMEONE ELSE";
  std::string subject = "Hello";
  uint16_t conference = 1;
  // Text bytes as the reader stores them: 0xE3 ends a line.
  std::string text = "Hello there\xe3";
  // The block count field as text; null: the right count, "%-6d".
  const char* blockCount = nullptr;
  // What fills the last text block after the text.
  char pad = '\0';
  // The packet number of the message it answers (offset 108); blanks when empty.
  std::string reference;
};

// Lines joined as a reader joins them, each ended by 0xE3.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\xe3";
  return text;
}

inline void PutField(std::string& block, size_t offset, const std::string& value, size_t length) {
  for (size_t i = 0; i < length; ++i) block[offset + i] = i < value.size() ? value[i] : ' ';
}

inline size_t TextBlocks(const Reply& reply) { return (reply.text.size() + kBlock - 1) / kBlock; }

inline std::string HeaderBlock(const Reply& reply) {
  std::string block(kBlock, ' ');
  block[0] = reply.status;
  PutField(block, 1, "1", 7);
  PutField(block, 8, "12-20-26", 8);
  PutField(block, 16, "12:00", 5);
  PutField(block, 21, reply.to, 25);
  PutField(block, 46, reply.from, 25);
  PutField(block, 71, reply.subject, 25);
  PutField(block, 108, reply.reference, 7);
  char count[32];
  std::snprintf(count, sizeof count, "%-6zu", TextBlocks(reply) + 1);
  PutField(block, 116, reply.blockCount ? reply.blockCount : count, 6);
  block[122] = '\xe1';
  block[123] = static_cast<char>(reply.conference & 0xFF);
  block[124] = static_cast<char>(reply.conference >> 8);
  block[125] = block[126] = 0;
  return block;
}

// The text padded to whole blocks.
inline std::string TextBlocksOf(const Reply& reply) {
  std::string text = reply.text;
  text.resize(TextBlocks(reply) * kBlock, reply.pad);
  return text;
}

// Block 0 (the packet's header: the BBS ID, left-justified and filled with
// blanks) and every reply.
inline std::string ReplyFile(const std::vector<Reply>& replies, const std::string& bbsId = "DEMO") {
  std::string file(kBlock, ' ');
  PutField(file, 0, bbsId, kBlock);
  for (const Reply& reply : replies) file += HeaderBlock(reply) + TextBlocksOf(reply);
  return file;
}

}  // namespace reptest
