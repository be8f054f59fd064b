// The user a board's calls run as under inetd, systemd or ssh (the service
// user, "bbs" in the guides): found by name, and taken on by a process that
// is to see the board with his rights alone.
#pragma once

#include <sys/types.h>

#include <string>

#include "board/jam/jam_file.h"

namespace board {

struct ServiceUser {
  std::string name;
  uid_t uid = 0;
  std::string groupName;
  gid_t gid = 0;
};

// USER or USER:GROUP, by name; the group is the user's login group when
// not given. An error names the user or group that does not exist.
[[nodiscard]] jam::Status FindServiceUser(const std::string& spec, ServiceUser& user);

// The name of the user with this uid, or the number when he has none.
std::string UserName(uid_t uid);

// True when this process may give files to the user: root may give them to
// anyone, others only to themselves and a group of their own.
bool MayGiveFilesTo(const ServiceUser& user);

// Takes on the user's rights for good: his groups, his group and his uid.
// Only root can; meant for a child process that then does the user's work.
[[nodiscard]] jam::Status BecomeUser(const ServiceUser& user);

}  // namespace board
