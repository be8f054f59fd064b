// Which unpacking program a reply packet needs, told by its first two bytes.
#pragma once

#include <cstddef>

// Indexes DoorState::unpackCommand: ZIP, ARJ, LZH, in that order.
enum class ArchiveKind : int { kZip = 0, kArj = 1, kLzh = 2 };

// "PK" is ZIP and 0x60 0xEA is ARJ, compared exactly; anything else (a
// lower-case "pk", a zero first byte, fewer than two bytes) is LZH.
ArchiveKind ArchiveKindOf(const unsigned char* bytes, size_t count);

// Opens the packet at path, reads its first two bytes and closes it. A packet
// that cannot be read counts as one without bytes.
ArchiveKind PacketArchiveKind(const char* path);

// "<ZIP>", "<ARJ>" or "<LZH>".
const char* ArchiveKindLabel(ArchiveKind kind);
