#include "rep/check_duplicate.h"

#include <array>
#include <cstdio>

#include "door/little_endian.h"
#include "host/door_file.h"

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[255] == 0x2D02EF8Du);

constexpr int kRecordSize = 8;
constexpr int kRecordsPerRead = 512;

uint64_t Key(uint32_t value, uint32_t length) { return uint64_t{value} << 32 | length; }

}  // namespace

void DuplicateFilePath(char* path, size_t size) {
  std::snprintf(path, size, "%sCR%d.$$$", BoardConfig().moduleDirectory, HostData().nodeNumber);
}

void DuplicateRecords::Delete() {
  char path[256];
  DuplicateFilePath(path, sizeof path);
  HostFileDelete(path);
}

void DupeCheckValue::Add(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    register_ = (register_ >> 8) ^ kCrcTable[(register_ ^ bytes[i]) & 0xFF];
  length_ += static_cast<uint32_t>(count);
}

uint32_t DupeCheckValue::Value() const { return (register_ >> 8) ^ kCrcTable[255]; }

// Only the end of the file gives a short piece; a piece shorter than a
// record at the end of a damaged file is no record.
DuplicateCheck::DuplicateCheck() {
  char path[256];
  DuplicateFilePath(path, sizeof path);
  DoorFile records(path, kFileRead);
  uint8_t block[kRecordsPerRead * kRecordSize];
  int got;
  while (records.IsOpen() && (got = records.Read(block, sizeof block)) >= kRecordSize) {
    for (int at = 0; at + kRecordSize <= got; at += kRecordSize)
      met_.insert(Key(LittleEndian32(block + at), LittleEndian32(block + at + 4)));
    if (got < static_cast<int>(sizeof block)) break;
  }
}

int DuplicateCheck::Check(std::string_view text) {
  DupeCheckValue check;
  check.Add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (check.Length() <= 1) return 1;
  if (!met_.insert(Key(check.Value(), check.Length())).second) return 1;
  uint8_t record[kRecordSize];
  PutLittleEndian32(record, check.Value());
  PutLittleEndian32(record + 4, check.Length());
  added_.append(reinterpret_cast<const char*>(record), kRecordSize);
  return 0;
}

DuplicateCheck::~DuplicateCheck() {
  if (added_.empty()) return;
  char path[256];
  DuplicateFilePath(path, sizeof path);
  DoorFile records(path, kFileAppend);
  records.Write(added_.data(), static_cast<int>(added_.size()));
}
