// What kind of file a path names, asked the same way everywhere in the
// board. A link is followed where the board would follow it when opening
// the path, and not where a link must not stand in for a file (a received
// or unpacked file, a leftover the board deletes).
#pragma once

#include <string>

namespace board {

// A directory, or a link to one.
bool IsDirectory(const std::string& path);
// A directory itself: not a link to one.
bool IsDirectoryItself(const std::string& path);
// A regular file itself: not a link, nor anything else.
bool IsRegularFile(const std::string& path);
// A regular file, or a link to one.
bool IsFileOrLinkToOne(const std::string& path);
// A regular file (or a link to one) that this process may read; and one that
// is there but that it may not read, told apart from a missing one, which
// wants another remedy.
bool IsReadableFile(const std::string& path);
bool IsUnreadableFile(const std::string& path);

}  // namespace board
