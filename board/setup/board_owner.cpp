/*
 * Hands a tree to a user in two steps around the work that fills it. PathsBelow must be called
 * first to note what is already there; GiveBoardTo then lists the tree again and changes the root
 * and the paths that are new. Paths are compared as text, so both calls need root spelled the same
 * way.
 */
#include "board/setup/board_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace board {

namespace {

namespace fs = std::filesystem;

// Gives one path (never through a symbolic link) and sets its mode.
jam::Status Give(const std::string& path, unsigned directoryMode, const ServiceUser& user) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return jam::Status::Error(path + ": cannot look at it: " + std::strerror(errno));
  if (::lchown(path.c_str(), user.uid, user.gid) != 0)
    return jam::Status::Error(path + ": cannot give it to " + user.name + ":" + user.groupName + ": " +
                              std::strerror(errno));
  unsigned mode = 0;
  // A file's old mode picks the new one: 0644 has group or other bits and becomes 0660, 0600 has
  // none and stays 0600. Links return before the chmod, which would follow them to their target.
  if (S_ISDIR(info.st_mode))
    mode = directoryMode;
  else if (S_ISREG(info.st_mode))
    mode = (info.st_mode & 077) == 0 ? kPrivateFileMode : kBoardFileMode;
  else
    return {};  // a link's own mode means nothing
  // chown clears the set-group-id bit; the mode is set after it for that.
  if (::chmod(path.c_str(), mode) != 0)
    return jam::Status::Error(path + ": cannot set its mode: " + std::strerror(errno));
  return {};
}

}  // namespace

std::set<std::string> PathsBelow(const std::string& root) {
  std::set<std::string> paths;
  std::error_code failure;
  // Links to directories are listed but not entered, so the walk stays inside root.
  for (fs::recursive_directory_iterator it(root, failure), end; !failure && it != end; it.increment(failure))
    paths.insert(it->path().string());
  return paths;
}

bool MayTakeOver(const std::string& root, const ServiceUser& user) {
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) return errno == ENOENT;
  if (info.st_uid == user.uid) return true;
  std::error_code failure;
  return fs::is_directory(root, failure) && fs::is_empty(root, failure) && !failure;
}

jam::Status GiveBoardTo(const std::string& root, const std::set<std::string>& before, const ServiceUser& user) {
  // The root is given even when it stood there before; PathsBelow does not list it, so it keeps
  // this mode.
  if (jam::Status given = Give(root, kBoardDirectoryMode, user); !given.ok()) return given;
  for (const std::string& path : PathsBelow(root))
    if (!before.count(path))
      if (jam::Status given = Give(path, kWrittenDirectoryMode, user); !given.ok()) return given;
  return {};
}

}  // namespace board
