// The board's own transfer for the packet commands (qwk, rep): where a
// call gives the door's packet to the caller's protocol program, a command
// writes it to a file or to stdout, and it takes the reply packet from a
// file or from stdin where a call receives it from the caller.
//
// Every wait (a slow reader of stdout, a writer of stdin that is not done)
// goes through the waiter in force, so inside a call the call's watch (its
// time, the end signals) ends it as it ends any wait.
#pragma once

#include <cstdint>
#include <string>

#include "board/jam/jam_file.h"

namespace board {

// Stands for stdout (a packet) or stdin (a reply packet).
inline constexpr char kStandardStream[] = "-";

// The most a reply packet taken in may hold.
inline constexpr uint64_t kMostReplyPacketBytes = 64ull << 20;

// Whether `to` can take a packet at all, before one is built: stdout open
// for writing and no terminal, or a file whose directory the board may
// write into and that is no directory itself.
[[nodiscard]] jam::Status CheckPacketTarget(const std::string& to);

// Writes the file at from to `to` whole. A file is written beside its
// place under a name of its own, flushed to the disk and renamed into
// place, so that it is either the whole packet or what it was before.
// stdout takes every byte, and its descriptor is closed without an error
// (it is /dev/null from then on, so nothing else reaches the reader).
[[nodiscard]] jam::Status HandOverPacket(const std::string& from, const std::string& to);

// Whether from can give a reply packet: stdin open for reading and no
// terminal, or a file.
[[nodiscard]] jam::Status CheckReplySource(const std::string& from);

// Copies the reply packet from `from` (a file, or stdin) into directory,
// at most kMostReplyPacketBytes, under the name of the reply file it holds
// (reply_packet_name.h), else under the file's own name where that is a
// plain packet name; name is the name it took.
[[nodiscard]] jam::Status TakeReplyPacket(const std::string& from, const std::string& directory,
                                          std::string& name);

}  // namespace board
