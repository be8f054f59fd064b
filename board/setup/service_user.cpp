/*
 * Resolves account and group names through the system's databases and switches the process to the
 * account found. FindServiceUser fills the ServiceUser that MayGiveFilesTo and BecomeUser take,
 * while UserName goes the other way, from uid to name. BecomeUser changes the whole process, so
 * work that needs root must come before it.
 */
#include "board/setup/service_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace board {

namespace {

// The password and group databases' entries are read into buffers of
// their own; this is ample for either.
constexpr size_t kEntryBuffer = 16384;

}  // namespace

jam::Status FindServiceUser(const std::string& spec, ServiceUser& user) {
  const size_t colon = spec.find(':');
  // Without a colon, substr takes the whole spec. The fields are filled as the lookups go, so
  // after an error user may be half set.
  user.name = spec.substr(0, colon);
  const bool groupGiven = colon != std::string::npos;
  // "bbs:" has its colon at 3 and size 4, so 3 + 1 == 4 rejects the empty group; ":bbs" fails on
  // the empty name.
  if (user.name.empty() || (groupGiven && colon + 1 == spec.size()))
    return jam::Status::Error("'" + spec + "' is no USER or USER:GROUP");

  std::vector<char> buffer(kEntryBuffer);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return jam::Status::Error("no user '" + user.name + "' on this system (make it first, e.g. "
                              "adduser --system --group " + user.name + ")");
  // The ids are copied out here because the group lookup below reuses buffer, which holds the
  // strings entry points to.
  user.uid = found->pw_uid;
  user.gid = found->pw_gid;

  group groupEntry{};
  group* groupFound = nullptr;
  if (groupGiven) {
    user.groupName = spec.substr(colon + 1);
    if (getgrnam_r(user.groupName.c_str(), &groupEntry, buffer.data(), buffer.size(), &groupFound) != 0 ||
        !groupFound)
      return jam::Status::Error("no group '" + user.groupName + "' on this system");
    user.gid = groupFound->gr_gid;
  } else if (getgrgid_r(user.gid, &groupEntry, buffer.data(), buffer.size(), &groupFound) == 0 &&
             groupFound) {
    user.groupName = groupFound->gr_name;
  } else {
    // A login group without an entry is no error: its number stands in as the name.
    user.groupName = std::to_string(user.gid);
  }
  return {};
}

std::string UserName(uid_t uid) {
  std::vector<char> buffer(kEntryBuffer);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

bool MayGiveFilesTo(const ServiceUser& user) {
  if (geteuid() == 0) return true;
  if (user.uid != geteuid()) return false;
  if (user.gid == getegid()) return true;
  // The extra slot keeps the size above 0 when there are no supplementary groups; with size 0,
  // getgroups only counts and stores nothing.
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == user.gid) return true;
  return false;
}

jam::Status BecomeUser(const ServiceUser& user) {
  // The groups first: once the uid is given up, they cannot be changed.
  if (initgroups(user.name.c_str(), user.gid) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
    return jam::Status::Error("cannot take on the rights of " + user.name + ": " + std::strerror(errno));
  // Root's rights must be gone for good, or the checks would see through them.
  if (setuid(0) == 0 && user.uid != 0)
    return jam::Status::Error("cannot give up root's rights to become " + user.name);
  return {};
}

}  // namespace board
