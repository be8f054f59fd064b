// velquin-board init: a new, empty board that passes check, with every key
// of VELQUIN.INI, PROTOCOL.PRO, the module and the sysop as its one user.
#include "board/setup/init_command.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/call/check_command.h"
#include "board/config/board_config.h"
#include "board/config/door_settings.h"
#include "board/config/ini_file.h"
#include "board/jam/jam_reader.h"
#include "board/setup/board_owner.h"
#include "board/users/user_file.h"
#include "tests/harness/captured_as_user.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/scratch_test.h"

namespace {

using harness::CommandResult;
using harness::ExpectRefusedInOneLine;
using harness::RunCaptured;

// Adds nothing to ScratchTest; it gives these tests their own suite name along with the scratch
// directory dir_.
class InitCommand : public harness::ScratchTest {};

// Makes one board and looks at it from several sides: what init prints, what check says, then
// board.cfg, the message areas, the user file and VELQUIN.INI, each read back through the board's
// own readers.
TEST_F(InitCommand, MakesAnEmptyBoardThatPassesCheckWithTheSysopAsItsUser) {
  // No "/" at the end here, while other tests pass one; init takes both forms, and the expected
  // texts below add it.
  const std::string board = dir_ + "bbs";
  CommandResult init = RunCaptured(board::RunInitCommand, {"init", board, "--name", "The Harbour BBS",
                                                           "--sysop", "Sam Sysop"});
  ASSERT_EQ(init.status, 0) << init.err;
  // init ends by giving the sysop the check command to run next, with the path already filled in.
  EXPECT_NE(init.out.find("velquin-board check " + board + "/board.cfg\n"), std::string::npos) << init.out;
  EXPECT_NE(init.out.find("user 1, the sysop Sam Sysop, level 255"), std::string::npos) << init.out;

  CommandResult check = RunCaptured(board::RunCheckCommand, {"check", board + "/board.cfg"});
  EXPECT_EQ(check.status, 0) << check.out;
  // A new board holds no door of its own: it runs the installed one.
  EXPECT_FALSE(std::filesystem::exists(board + "/module/velquin.so"));
  // The whole output is compared, so an added warning fails the test even though check would still
  // return 0.
  EXPECT_EQ(check.out, "door module: " VELQUIN_MODULE_FILE ", the installed door\n" + board +
                           "/board.cfg: no faults; the board is ready for calls\n");

  board::BoardConfig config;
  std::string error;
  ASSERT_TRUE(board::LoadBoardConfig(board + "/board.cfg", config, error)) << error;
  EXPECT_EQ(config.boardName, "The Harbour BBS");
  ASSERT_EQ(config.areas.size(), 2u);
  for (const board::AreaConfig& area : config.areas) {
    board::jam::Reader reader;
    // Opening must succeed: the files of an empty message base are there from the start and are
    // not left for the first message to create.
    ASSERT_TRUE(reader.Open(area.basePath).ok());
    EXPECT_EQ(reader.SlotCount(), 0u) << "no demo messages on a new board";
  }

  board::UserFile users(config.userFile);
  std::vector<UserRecord> all;
  ASSERT_TRUE(users.LoadAll(all, error)) << error;
  ASSERT_EQ(all.size(), 1u);
  EXPECT_STREQ(all[0].name, "Sam Sysop");
  // The plus turns the small integer into an int, so a failure prints a number and not a
  // character.
  EXPECT_EQ(+all[0].accessLevel, 255);
  // One bit for each area: 0x03 is bits 0 and 1, which matches the two areas counted above.
  EXPECT_EQ(all[0].combinedBoards[0], 0x03) << "both areas selected";

  // Every key of the door stands in VELQUIN.INI, set or as an example to fill in.
  const std::string ini = Read("bbs/module/VELQUIN.INI");
  for (const board::DoorSetting& setting : board::DoorSettings()) {
    std::string key = setting.key;
    // A numbered setting has %d in its key. It is looked up under its first number, so a key of
    // the form "Name%d" is sought as "Name1".
    if (size_t mark = key.find("%d"); mark != std::string::npos) key.replace(mark, 2, "1");
    // The newline before the key ties it to the start of a line, so a key that is only the tail of
    // a longer one does not count. The second form, with ";", is the example that is commented
    // out.
    bool listed = ini.find("\n" + key + "=") != std::string::npos ||
                  ini.find("\n;" + key + "=") != std::string::npos;
    EXPECT_TRUE(listed) << key;
  }
  char id[32];
  // IniRead is given the path without ".INI".
  EXPECT_TRUE(board::IniRead(board + "/module/VELQUIN", "Id", id, sizeof id));
  // The Id is made from the board's name: "The Harbour BBS" without spaces and in capitals is
  // THEHARBOURBBS, and its first eight characters are THEHARBO.
  EXPECT_STREQ(id, "THEHARBO");
  // Only the presence of the key matters here; the buffer is used again and its text is not looked
  // at.
  EXPECT_TRUE(board::IniRead(board + "/module/VELQUIN", "UploadPath", id, sizeof id));
}

// Goes through the refusals in turn, checking after them that nothing was changed or made, and
// ends with a name that looks like an option but must be accepted.
TEST_F(InitCommand, RefusesABoardThatIsThereAndADirectoryTooLongAndMakesNothing) {
  ASSERT_EQ(RunCaptured(board::RunInitCommand, {"init", dir_ + "bbs"}).status, 0);
  const std::string before = Read("bbs/board.cfg");
  CommandResult again = RunCaptured(board::RunInitCommand, {"init", dir_ + "bbs", "--name", "Other"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  // The second init asked for another name, so a board.cfg written again would differ from the
  // first.
  EXPECT_EQ(Read("bbs/board.cfg"), before);

  // The module directory must fit the door's records: 52 characters.
  const std::string deep = dir_ + std::string(50, 'd');
  // The 50 letters and "/module" make 57 characters before dir_ is even counted, so the limit is
  // passed wherever the scratch directory lies.
  CommandResult tooLong = RunCaptured(board::RunInitCommand, {"init", deep});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.err.find("'module' is longer than 52"), std::string::npos) << tooLong.err;
  // The length is checked before anything is created, so not even the board's directory is left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(deep));

  // A command line init cannot take is a usage error, and no option-like
  // word is taken for the directory or a name.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"init"}, {"init", dir_ + "x", "--colour", "red"}, {"init", "--force"},
        {"init", dir_ + "x", dir_ + "z"}, {"init", dir_ + "x", "--sysop", "--name"}, {"init", dir_ + "x", "--owner"}})
    harness::ExpectUsageError(RunCaptured(board::RunInitCommand, words), words);
  // A line break in the name would split it over two lines of a text file such as board.cfg, so
  // init refuses it.
  ExpectRefusedInOneLine(RunCaptured(board::RunInitCommand, {"init", dir_ + "y", "--sysop", "Two\nLines"}),
                         {"two lines"});
  // These are the directories the refused lines named, "--force" among them in case it was taken
  // for one.
  for (const char* made : {"x", "y", "z", "--force"}) EXPECT_FALSE(std::filesystem::exists(dir_ + made)) << made;
  // A relative "--force" would have been made in the working directory and not in the scratch one,
  // so that place is looked at too.
  EXPECT_FALSE(std::filesystem::exists("--force"));
  // A board's name is a text, and may start with '-'.
  CommandResult dashed = RunCaptured(board::RunInitCommand, {"init", dir_ + "w", "--name", "-=Harbour=-"});
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_NE(Read("w/board.cfg").find("\nname = -=Harbour=-\n"), std::string::npos);
}

// init --owner: the board is the service user's, as inetd, systemd and ssh
// run its calls. Giving files away needs root, as the sysop who sets up a
// service is.
class InitOwner : public harness::ScratchTest {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test's body from running, so without root these
  // tests are reported as skipped and not as failed.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    ScratchTest::SetUp();
    // Another user needs the execute bit on each directory above his board; without it the checks
    // run as nobody could not get in.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // the users below reach their boards
  }
  // The name must exist on this machine: getgrnam gives null for an unknown one, and the result is
  // used at once. The same holds for UserId below.
  static gid_t GroupId(const char* name) { return getgrnam(name)->gr_gid; }
  static uid_t UserId(const char* name) { return getpwnam(name)->pw_uid; }
};

// Makes one board for each form of --owner and compares owner, group and mode of everything in it
// with the constants init works from.
TEST_F(InitOwner, GivesEveryFileAndDirectoryToTheUserAndGroupWithTheModesTheServiceNeeds) {
  struct Case {
    const char* owner;
    // Null stands for no group given, where the user's primary group from the password file is
    // expected.
    const char* group;  // the group the files get
  };
  int made = 0;
  for (const Case& c : {Case{"nobody:nogroup", "nogroup"}, Case{"nobody", nullptr}, Case{"nobody:daemon", "daemon"}}) {
    SCOPED_TRACE(c.owner);
    // The counter gives each case its own directory (bbs1, bbs2, bbs3), since init refuses a board
    // that is already there.
    const std::string board = dir_ + "bbs" + std::to_string(++made) + "/";
    CommandResult init = RunCaptured(board::RunInitCommand, {"init", board, "--owner", c.owner});
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_NE(init.out.find("velquin-board check " + board + "board.cfg --as nobody\n"), std::string::npos)
        << init.out;
    const gid_t group = c.group ? GroupId(c.group) : getpwnam("nobody")->pw_gid;

    struct stat info {};
    // The top directory is checked by itself because the iterator below starts with its contents,
    // and because its mode is a constant of its own.
    ASSERT_EQ(stat(board.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, UserId("nobody"));
    EXPECT_EQ(info.st_gid, group);
    // The mask 07777 takes in the setuid, setgid and sticky bits, so one of them set or missing by
    // mistake is noticed as well.
    EXPECT_EQ(info.st_mode & 07777, board::kBoardDirectoryMode);
    size_t files = 0, directories = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board)) {
      const std::string path = entry.path().string();
      // lstat looks at the entry itself, so a link would be judged as a link and not as the file
      // it points to.
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, UserId("nobody")) << path;
      EXPECT_EQ(info.st_gid, group) << path;
      if (S_ISDIR(info.st_mode)) {
        ++directories;
        EXPECT_EQ(info.st_mode & 07777, board::kWrittenDirectoryMode) << path;
      } else {
        ++files;
        EXPECT_EQ(info.st_mode & 07777, board::kBoardFileMode) << path;
      }
    }
    // Least numbers, so that the loop above cannot pass by having found nothing to compare.
    EXPECT_GE(directories, 7u) << "system module msgbase upload screens readers node1";
    EXPECT_GE(files, 5u) << "board.cfg users.dat VELQUIN.INI protocols.txt PROTOCOL.PRO";
  }
}

TEST_F(InitOwner, CheckAsTheOwnerFindsNoFaultOnTheNewBoard) {
  const std::string board = dir_ + "bbs/";
  ASSERT_EQ(RunCaptured(board::RunInitCommand, {"init", board, "--owner", "nobody"}).status, 0);
  // With --as the check is made for the named user and says so in its last line; root's own access
  // would prove little about the service's calls.
  CommandResult check = RunCaptured(board::RunCheckCommand, {"check", board + "board.cfg", "--as", "nobody"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "door module: " VELQUIN_MODULE_FILE ", the installed door\n" + board +
                           "board.cfg: no faults for nobody; the board is ready for calls\n");
}

// Two halves: init in a directory that already holds a file, then GiveBoardTo called directly on a
// small tree whose modes are chosen here.
TEST_F(InitOwner, LeavesWhatWasThereAloneAndKeepsPrivateFilesPrivate) {
  // The service user's home, made by adduser, may hold files of his own.
  const std::string board = dir_ + "home/";
  Write("home/.profile", "# his own\n");
  // Only the directory becomes nobody's. The .profile in it was written by root and stays root's,
  // so a change of owner by init can be seen below.
  ASSERT_EQ(chown(board.c_str(), UserId("nobody"), GroupId("nogroup")), 0);
  ASSERT_EQ(chmod((board + ".profile").c_str(), 0644), 0);
  // init accepts this directory, which is nobody's own, though it is not empty; the test of
  // refusals below has one that belongs to root and is turned away.
  ASSERT_EQ(RunCaptured(board::RunInitCommand, {"init", board, "--owner", "nobody"}).status, 0);
  struct stat info {};
  ASSERT_EQ(stat((board + ".profile").c_str(), &info), 0);
  // Still root's and still 0644: init gives away what it made and not what it found.
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  // A file made for its owner alone (a password file) stays his alone.
  const std::string tree = dir_ + "tree/";
  Write("tree/secret", "x");
  Write("tree/open", "x");
  ASSERT_EQ(chmod((tree + "secret").c_str(), 0600), 0);
  ASSERT_EQ(chmod((tree + "open").c_str(), 0644), 0);
  // Going past init lets the test hand over files with modes of its own choosing.
  ASSERT_TRUE(board::GiveBoardTo(tree, {}, {"nobody", UserId("nobody"), "nogroup", GroupId("nogroup")}).ok());
  ASSERT_EQ(stat((tree + "secret").c_str(), &info), 0);
  // The old mode decides the new one: 0600 gives nothing to group or others, so the file gets the
  // private mode, while 0644 below gets the ordinary board file mode. The owner changes in either
  // case.
  EXPECT_EQ(info.st_mode & 07777, board::kPrivateFileMode);
  EXPECT_EQ(info.st_uid, UserId("nobody"));
  ASSERT_EQ(stat((tree + "open").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, board::kBoardFileMode);
}

// First the owners init cannot accept, tried as root, and then a good owner named by a user who is
// not root.
TEST_F(InitOwner, RefusesAnUnknownUserADirectoryOfOthersAndAnyoneButRootAndMakesNothing) {
  // Write makes the directory as root, so for a board of nobody's it holds files of someone else.
  Write("others/theirs.txt", "x");
  struct Refusal {
    std::vector<std::string> words;
    const char* says;
  };
  const Refusal refusals[] = {
      {{"init", dir_ + "a", "--owner", "no-such-user"}, "no user 'no-such-user'"},
      {{"init", dir_ + "b", "--owner", "nobody:no-such-group"}, "no group 'no-such-group'"},
      {{"init", dir_ + "c", "--owner", ":nogroup"}, "no USER or USER:GROUP"},
      {{"init", dir_ + "others", "--owner", "nobody"}, "holds files of others"},
  };
  for (const Refusal& refusal : refusals) {
    CommandResult result = RunCaptured(board::RunInitCommand, refusal.words);
    // Each refusal must be a single line; the next check looks for the words that tell the sysop
    // which part was wrong.
    ExpectRefusedInOneLine(result, refusal.words);
    EXPECT_NE(result.err.find(refusal.says), std::string::npos) << result.err;
    // words[1] is the directory. board.cfg is looked for, and not the directory, because "others"
    // was there before.
    EXPECT_FALSE(std::filesystem::exists(refusal.words[1] + "/board.cfg"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "a"));

  // A sysop who is not root cannot give his board to another user.
  const std::string mine = dir_ + "mine";
  // nobody gets a directory he may write in, so that init cannot fail merely for want of access
  // and the refusal must come from the change of owner.
  ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
  ASSERT_EQ(chown(mine.c_str(), UserId("nobody"), GroupId("nogroup")), 0);
  std::vector<std::string> words = {"init", mine + "/bbs", "--owner", "daemon"};
  // This one runs as nobody, while the test itself stays root for the checks and the cleaning up.
  CommandResult notRoot = harness::RunCapturedAs("nobody", board::RunInitCommand, words);
  ExpectRefusedInOneLine(notRoot, words);
  EXPECT_NE(notRoot.err.find("only root can give the board to daemon"), std::string::npos) << notRoot.err;
  // Refused before the first mkdir, so no half-made board is left that belongs to the wrong user.
  EXPECT_FALSE(std::filesystem::exists(mine + "/bbs"));
}

}  // namespace
