/*
 * Tells a reply packet's archive type from its first bytes: PacketArchiveKind reads them, and
 * ArchiveKindOf judges them by how many really arrived.
 */
#include "rep/archive_kind.h"

#include "host/door_file.h"

ArchiveKind ArchiveKindOf(const unsigned char* bytes, size_t count) {
  if (count < 2) return ArchiveKind::kLzh;
  if (bytes[0] == 'P' && bytes[1] == 'K') return ArchiveKind::kZip;
  if (bytes[0] == 0x60 && bytes[1] == 0xEA) return ArchiveKind::kArj;
  return ArchiveKind::kLzh;
}

ArchiveKind PacketArchiveKind(const char* path) {
  unsigned char head[2] = {0, 0};
  int count = 0;
  {
    DoorFile packet(path, kFileRead);
    // Two bytes or the end of the packet, whatever pieces the runtime hands back.
    while (count < 2) {
      // If the first read brings one byte, the next asks for one more at head + 1.
      int got = packet.Read(head + count, 2 - count);
      if (got <= 0) break;
      count += got;
    }
  }
  return ArchiveKindOf(head, static_cast<size_t>(count));
}

const char* ArchiveKindLabel(ArchiveKind kind) {
  // The labels stand in the order of the enum's values, which index them.
  static constexpr const char* kLabels[3] = {"<ZIP>", "<ARJ>", "<LZH>"};
  return kLabels[static_cast<int>(kind)];
}
