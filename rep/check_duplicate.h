// Refuses a reply text that is empty, one byte long, or the same as one met
// earlier in this run of the reply command, and records the others.
//
// The record of texts met is "%sCR%d.$$$" of the module directory and the
// node: 8-byte records, no header, a check value and a length, each 32-bit
// little-endian. It belongs to one run of the reply command (DuplicateRecords).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

// The duplicate-check file of this node.
void DuplicateFilePath(char* path, size_t size);

// The records of one run of the reply command: none when it starts, so an
// earlier run's texts are no duplicates, and none left once it ends,
// whichever way it ends.
class DuplicateRecords {
 public:
  DuplicateRecords() { Delete(); }
  ~DuplicateRecords() { Delete(); }
  DuplicateRecords(const DuplicateRecords&) = delete;
  DuplicateRecords& operator=(const DuplicateRecords&) = delete;

 private:
  static void Delete();
};

// The check value of a text, fed a piece at a time: the reflected CRC-32
// register (0xEDB88320) started at 0xFFFFFFFF, advanced once per byte, and
// finished as (R >> 8) XOR 0x2D02EF8D without inverting it. The value must
// stay exactly this, since earlier records of the run were made with it.
class DupeCheckValue {
 public:
  void Add(const uint8_t* bytes, size_t count);
  uint32_t Value() const;
  uint32_t Length() const { return length_; }

 private:
  uint32_t register_ = 0xFFFFFFFFu;
  uint32_t length_ = 0;
};

// The texts met so far in this run, read from the node's record file once
// for a reply file, not once a reply; the texts it meets are added to the
// file together when it ends (the file serves only the run's later reply
// files, each of which reads it when its check starts).
class DuplicateCheck {
 public:
  DuplicateCheck();
  ~DuplicateCheck();
  DuplicateCheck(const DuplicateCheck&) = delete;
  DuplicateCheck& operator=(const DuplicateCheck&) = delete;

  // 1 when text is empty, one byte long, or already recorded in this run;
  // otherwise records it and returns 0. A record that cannot be written
  // leaves the text counted as new.
  int Check(std::string_view text);

 private:
  std::unordered_set<uint64_t> met_;  // check value and length of each text
  std::string added_;                  // the records of the texts met since it started
};
