/*
 * Makes a new board from a command line and tells the sysop what to do next. The arguments are
 * checked and the owner and the installed files found before MakeBoard writes anything, so a
 * refusal up to that point leaves the disk as it was. MakeBoard gets the filled-in board.cfg text
 * and a callback that adds the sysop once the configuration has loaded. Handing the files to the
 * owner comes last, when they all exist, and the closing text depends on whether an owner was
 * given.
 */
#include "board/setup/init_command.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/config/board_config.h"
#include "board/config/board_text.h"
#include "board/config/command_usage.h"
#include "board/config/umask.h"
#include "board/setup/board_owner.h"
#include "board/setup/installed_files.h"
#include "board/setup/new_board.h"
#include "board/setup/service_user.h"
#include "board/users/caller_rights.h"
#include "board/users/user_file.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// Shared by InitUsage and by each usage error, so the help and the error text can't drift apart.
constexpr const char* kUsage =
    "usage: velquin-board init DIRECTORY [--name BOARD] [--sysop NAME] [--owner USER[:GROUP]]";

// Prints one line and hands back the exit status, so a caller can report and leave in one return
// statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "velquin-board init: %s\n", message.c_str());
  return kExitFailed;
}

int Usage(const std::string& problem) { return UsageError("init", problem, kUsage); }

// board.cfg of a new board; @NAME@ and @SYSOP@ are filled in.
constexpr const char* kBoardConfig = R"(# board.cfg: the board's settings; @GUIDE@ tells every key.
# A line whose first character is # is a comment; a # later in a line is
# part of the value. Relative paths are taken from this file's directory.

[board]
# The board's name and its sysop's, as callers and packets show them.
name = @NAME@
sysop = @SYSOP@
# The caller named as the sysop has at least this level on every call.
sysop_level = 255

# The system directory holds PROTOCOL.PRO; the module directory holds
# VELQUIN.INI and what the door keeps (its activity log, packet numbers),
# at most 52 characters as a full path.
system = system/
module = module/
# The board runs the installed door, which a package upgrade replaces.
# To run a copy of its own instead, name it (from the module directory):
# module_file = velquin.so
# Each node's start-up directory, where packets are made; %d is the node.
nodes = node%d/
display = system/
users = users.dat
log = board.log
# The hashes of the passwords of callers who log in (call --login); only
# the board's user may read it. "users add|set NAME --password" sets one.
passwords = passwords.dat
# The rights every file and directory the board and the door make go
# without, in octal as for umask: 007 keeps the user file, private mail,
# the log and the packets to the board's user and its group; 002 or 000
# lets every user of this machine read them.
umask = 007

# yes: the callers' terminals (and the sysop's shell) speak UTF-8;
# no: they take CP437 as it stands, as BBS terminals do.
utf8 = yes
# The minutes of a local call and of one that logs in; a call by drop file
# has what the BBS gives.
minutes = 60

# A first-time caller's level and flags, and whether he starts with every
# area he may read selected (all) or none.
new_user_level = 10
new_user_flags =
new_user_areas = all
# yes: a drop file's security level is the caller's level on each call.
drop_file_level = yes
# call --login: yes lets a caller whose name the board does not know sign
# up as a new caller; each prompt of the login waits this many seconds.
sign_up = no
login_seconds = 60
# real: a caller by drop file is the real name it gives (DOOR32.SYS: its
# alias when that is empty); alias: the alias it gives, for a BBS that runs
# on aliases.
drop_file_name = real
# The area where messages to the sysop go.
sysop_area = 1
# The board's network address, for the MSGIDs of network areas.
address =
# The sequencer directory that the machine's other FidoNet programs (a
# tosser) take their MSGID serials from (fidoconfig's SeqDir): the board
# takes its serials there too, so that no two messages share a MSGID.
# Without it the board keeps its own in msgserial.dat.
#seqdir = /var/spool/ftn/seq
# yes: messages written into network areas end with a tear line and an
# origin line and carry a CHRS kludge, as FidoNet echomail does.
fidonet = yes

# One section for each message area, [area N]. Areas 1 to 2896 can go into
# packets. A caller reads an area when his level is at least its level and
# he holds every flag letter it asks for. selected = all in an area added
# later selects it for every caller at his next call, not only for new ones.
[area 1]
name = General
tag = GENERAL

[area 2]
name = Sysops only
tag = SYSOPS
level = 100
)";

// Replaces every occurrence of mark. The search goes on behind the inserted value, so a value that
// itself holds the mark is not expanded again and the loop ends: with a 3-character value put in
// at 10, the next search starts at 13.
std::string Filled(std::string text, const std::string& mark, const std::string& value) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

// The packets' name from the board's name: its letters and digits, upper-cased.
std::string PacketId(const std::string& boardName) {
  // Other bytes, such as spaces, punctuation and those of UTF-8 letters, are passed over, and
  // letters and digits beyond the eighth are dropped. "New Velquin Board" gives NEWVELQU and
  // "-=Harbour=-" gives HARBOUR. The plain range tests keep the result free of the locale.
  std::string id;
  for (char c : boardName) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && id.size() < 8) id += c;
  }
  // A name without one ASCII letter or digit would leave the Id empty, so it gets a fixed one.
  return id.empty() ? "VELQUIN" : id;
}

}  // namespace

const char* InitUsage() { return kUsage; }

// Options and the directory may come in any order, and an option given twice keeps its last value.
// The steps after the parsing depend on their order: the umask is set before files are made, the
// owner is settled before the board exists, and the change of ownership follows the making.
int RunInitCommand(int argc, char** argv) {
  std::string directory, name = "New Velquin Board", sysop = "Sysop", owner;
  // Starts at 1 because argv[0] is the command word itself.
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--name" || word == "--sysop" || word == "--owner") {
      // A board's name is a text ("-=Harbour=-"); a sysop and a user are names.
      if (i + 1 >= argc || (word != "--name" && IsOptionLike(argv[i + 1]))) return Usage(word + " needs a value");
      (word == "--name" ? name : word == "--sysop" ? sysop : owner) = argv[++i];
    } else if (IsOptionLike(word)) {
      // A directory whose name looks like an option lands here too, so it has to be given in
      // another form, such as with a leading path.
      return Usage("unknown option: " + word);
    } else if (directory.empty()) {
      directory = word;
    } else {
      return Usage("one directory at a time, not also " + word);
    }
  }
  // This can only be told after the loop, since options may stand before the directory.
  if (directory.empty()) return Usage("give the directory of the new board");
  // Both names go into lines of board.cfg, where a line feed would end the value and start a line
  // of its own.
  if (name.empty() || sysop.empty() || HasControlBytes(name) || HasControlBytes(sysop))
    return Fail("the board's and the sysop's names must be one line of text");
  // The new board.cfg names the default umask; its files are made under it.
  ApplyUmask(kDefaultUmask);
  // Made absolute because the path is written into the door's settings and printed in commands
  // that may be run from elsewhere. Normalising "a/../new/" under /srv gives "/srv/new/", with its
  // closing slash kept.
  const fs::path root = fs::absolute(directory).lexically_normal();
  if (fs::exists(root / "board.cfg"))
    return Fail((root / "board.cfg").string() + " exists: init makes new boards only");
  // The service user is found, and may be given the board, before anything is made.
  ServiceUser user;
  // The paths that stood in the directory before the board was made; it stays empty without
  // --owner. It has to be gathered before MakeBoard runs, since afterwards the old paths can't be
  // told from the new ones.
  std::set<std::string> before;
  if (!owner.empty()) {
    // The user must be looked up first, as both permission checks below work on the record this
    // fills.
    if (jam::Status found = FindServiceUser(owner, user); !found.ok()) return Fail(found.message());
    if (!MayGiveFilesTo(user))
      return Fail("only root can give the board to " + user.name + ":" + user.groupName +
                  "; run init as root, or leave out --owner");
    if (!MayTakeOver(root.string(), user))
      return Fail(root.string() + " holds files of others; give the board a directory of its own");
    before = PathsBelow(root.string());
  }

  InstalledFiles files;
  std::string error;
  // This fails when the door's module is missing as well as the data directory, although only
  // files.data is used further on: a board without an installed door would have nothing to run.
  if (!FindInstalledFiles(files, error)) return Fail(error);
  NewBoard board;
  board.directory = root.string();
  board.boardConfig = Filled(Filled(Filled(kBoardConfig, "@NAME@", name), "@SYSOP@", sysop), "@GUIDE@",
                             GuidePath("board-config.md"));
  // Only the Id is given here; MakeBoard adds the upload and screen paths, which it derives from
  // the directory.
  board.doorSettings = {{"Id", PacketId(name)}};
  board.data = files.data;
  std::string sysopShown;
  uint16_t sysopLevel = 0;
  // MakeBoard calls this before it returns, so capturing the locals by reference is sound; the
  // callback must not be kept beyond this function. It works on the configuration as loaded from
  // the new text, so the sysop's level and the new-user defaults come from there and not from
  // constants here.
  board.fill = [&](const BoardConfig& config, std::string& failure) {
    NewUserDefaults defaults =
        NewUserDefaultsFor(config, config.sysopName, config.sysopLevel, config.newUserFlags);
    UserRecord user{};
    uint16_t number = 0;
    sysopShown = ShownText(config, config.sysopName);
    // A false return makes MakeBoard stop before board.cfg gets its final name. The user number
    // that Add reports is not needed.
    if (!UserFile(config.userFile).Add(config.sysopName, defaults, user, number, failure)) return false;
    // Taken from the record that Add was handed, so the closing message shows the stored level and
    // not the requested one.
    sysopLevel = user.accessLevel;
    return true;
  };
  if (!MakeBoard(board, error)) return Fail(error);
  // Runs after MakeBoard so that board.cfg is among the files and already has its final name.
  if (!owner.empty())
    if (jam::Status given = GiveBoardTo(root.string(), before, user); !given.ok()) return Fail(given.message());

  std::string dir = root.string();
  // File names are appended straight to dir below. A directory typed with a closing slash still
  // has it, so it is added only where it is missing.
  if (dir.back() != '/') dir += '/';
  // The arguments follow the order of the %s marks, with dir three times: once in the heading and
  // twice in the protocols command. The strings GuidePath returns live until the call ends, so
  // their c_str pointers hold.
  std::printf(
      "Made a new board in %s:\n"
      "  board.cfg             the board: its name, sysop and message areas (%s)\n"
      "  module/VELQUIN.INI    the door: Id, Where, Phone, readers and the rest (%s)\n"
      "  system/protocols.txt  the transfer protocols (%s); after a change:\n"
      "                        velquin-board protocols %ssystem/protocols.txt %ssystem/PROTOCOL.PRO\n"
      "  users.dat             user 1, the sysop %s, level %u\n"
      "Edit board.cfg and module/VELQUIN.INI as your board needs, then:\n",
      dir.c_str(), GuidePath("board-config.md").c_str(), GuidePath("velquin-ini.md").c_str(),
      GuidePath("protocols.md").c_str(), dir.c_str(), dir.c_str(), sysopShown.c_str(), sysopLevel);
  // Without an owner the board stays with the user who ran init, so the commands are shown without
  // a change of user.
  if (owner.empty()) {
    std::printf("  velquin-board check %sboard.cfg\n  velquin-board call %sboard.cfg --local\n", dir.c_str(),
                dir.c_str());
    return 0;
  }
  // The board is the service user's: his rights are what counts, and what
  // the sysop does to it he does as that user, so that it stays his.
  std::printf(
      "The board belongs to %s:%s; run the board's commands as that user, e.g.\n"
      "  velquin-board check %sboard.cfg --as %s\n"
      "  runuser -u %s -- velquin-board call %sboard.cfg --local\n"
      "%s tells how callers reach it by telnet and ssh.\n",
      user.name.c_str(), user.groupName.c_str(), dir.c_str(), user.name.c_str(), user.name.c_str(), dir.c_str(),
      GuidePath("running-as-a-service.md").c_str());
  return 0;
}

}  // namespace board
