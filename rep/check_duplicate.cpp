#include "rep/check_duplicate.h"

#include <array>
#include <cstdio>

#include "door/little_endian.h"
#include "host/door_file.h"
#include "rep/cut_tagline.h"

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
// Records read at a time: the file grows by one a reply, so each check
// reads it whole, a few hundred records a call.
constexpr int kRecordsPerRead = 512;

bool AlreadyRecorded(const char* path, uint32_t value, uint32_t length) {
  DoorFile records(path, kFileRead);
  if (!records.IsOpen()) return false;
  uint8_t block[kRecordsPerRead * kRecordSize];
  int got;
  // Only the end of the file gives a short piece; a piece shorter than a
  // record at the end of a damaged file is no record.
  while ((got = records.Read(block, sizeof block)) >= kRecordSize) {
    for (int at = 0; at + kRecordSize <= got; at += kRecordSize)
      if (LittleEndian32(block + at) == value && LittleEndian32(block + at + 4) == length)
        return true;
    if (got < static_cast<int>(sizeof block)) break;
  }
  return false;
}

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

int CheckDuplicate() {
  DupeCheckValue check;
  {
    DoorFile text(kMessageWorkFile, kFileRead);
    if (!text.IsOpen()) return 1;
    uint8_t piece[4096];
    int got;
    while ((got = text.Read(piece, sizeof piece)) > 0) check.Add(piece, static_cast<size_t>(got));
  }
  if (check.Length() <= 1) return 1;

  char path[256];
  DuplicateFilePath(path, sizeof path);
  if (AlreadyRecorded(path, check.Value(), check.Length())) return 1;

  DoorFile records(path, kFileAppend);
  uint8_t record[kRecordSize];
  PutLittleEndian32(record, check.Value());
  PutLittleEndian32(record + 4, check.Length());
  records.Write(record, kRecordSize);
  return 0;
}
