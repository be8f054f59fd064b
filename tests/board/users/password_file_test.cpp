// Callers' passwords: crypt hashes that match only their password, and the
// password file that keeps them private, whole and one line a caller while
// several processes change it at once.
#include "board/users/password_file.h"
#include "board/users/password_hash.h"
#include "tests/harness/scratch_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using board::PasswordFile;
using board::StoredPassword;

// The checks are EXPECT because gtest's ASSERT macros need a function that returns void.
std::string Hash(const std::string& password) {
  std::string hash;
  board::jam::Status status = board::HashPassword(password, hash);
  EXPECT_TRUE(status.ok()) << status.message();
  return hash;
}

TEST(PasswordHash, AHashMatchesItsPasswordAndNothingElse) {
  std::string hash = Hash("harbour lights");
  EXPECT_TRUE(hash.starts_with("$y$")) << "yescrypt, the system's strongest method: " << hash;
  EXPECT_EQ(hash.find("harbour"), std::string::npos);
  // Two hashes of one password differ, so a stored hash can be checked with PasswordMatches only,
  // not by hashing again and comparing strings.
  EXPECT_NE(Hash("harbour lights"), hash) << "a fresh salt each time";
  EXPECT_TRUE(board::PasswordMatches("harbour lights", hash));
  // Near misses: one letter short, one blank too many, another case, and nothing at all.
  for (const char* other : {"harbour light", "harbour lights ", "Harbour lights", ""})
    EXPECT_FALSE(board::PasswordMatches(other, hash)) << other;
  // What is no crypt hash matches nothing, not even what crypt would make of it.
  for (const char* broken : {"", "*0", "*1", "ab01FAX.bQRSU", "$y$", "harbour lights"})
    EXPECT_FALSE(board::PasswordMatches("harbour lights", broken)) << broken;
  std::string made;
  EXPECT_FALSE(board::HashPassword("abc", made).ok()) << "too short to set";
  EXPECT_FALSE(board::HashPassword("tab\there", made).ok()) << "a control byte";
}

class PasswordFileTest : public harness::ScratchTest {
 protected:
  // The base class goes first, since path_ is built from its dir_.
  void SetUp() override {
    ScratchTest::SetUp();
    path_ = dir_ + "passwords.dat";
  }
  // Each call opens its own PasswordFile, so the answer comes from what is on the disk and not
  // from the object a test has just written through. It returns the name as the file spells it,
  // "=" and the hash, or an empty string for a name that is not there.
  std::string Found(const std::string& name) {
    PasswordFile file(path_);
    StoredPassword stored;
    bool found = false;
    board::jam::Status status = file.Find(name, stored, found);
    EXPECT_TRUE(status.ok()) << status.message();
    return found ? stored.name + "=" + stored.hash : "";
  }
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky, so a comparison with 0600 fails on those too.
  mode_t Mode() {
    struct stat info {};
    EXPECT_EQ(stat(path_.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  std::string path_;
};

TEST_F(PasswordFileTest, OneLineACallerChangedInPlaceAndFoundWithoutRegardToCase) {
  EXPECT_EQ(Found("Jane Caller"), "") << "a missing file holds nobody";
  PasswordFile file(path_);
  ASSERT_TRUE(file.Set("Jane Caller", "$y$one").ok());
  ASSERT_TRUE(file.Set("Bob Mate", "$y$two").ok());
  // This matches the first line despite its case. Only the hash changes: the line keeps its place
  // and the spelling of the first Set, and the file still has two lines.
  ASSERT_TRUE(file.Set("JANE CALLER", "$y$three").ok());
  EXPECT_EQ(Read("passwords.dat"), "Jane Caller\t$y$three\nBob Mate\t$y$two\n");
  EXPECT_EQ(Found("jane caller"), "Jane Caller=$y$three");

  // Add returns ok for a taken name as well and leaves the old hash alone, so whoever calls it
  // must look at taken, not only at the status.
  bool taken = false;
  ASSERT_TRUE(file.Add("bob mate", "$y$four", taken).ok());
  EXPECT_TRUE(taken) << "a name that has a password is not signed up again";
  ASSERT_TRUE(file.Add("New Caller", "$y$five", taken).ok());
  EXPECT_FALSE(taken);
  EXPECT_EQ(Found("Bob Mate"), "Bob Mate=$y$two");
  EXPECT_EQ(Found("New Caller"), "New Caller=$y$five");
  // No ".new" file may be left beside the password file once a change is done.
  EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
}

TEST_F(PasswordFileTest, TheFileIsOnlyTheBoardUsersWhateverTheUmaskOrTheFileBefore) {
  // With a umask of 0 the system takes no permission bits away, so the 0600 below has to come from
  // the board's own code. The umask belongs to the whole process and is put back at the end for
  // the tests that follow.
  mode_t before = umask(0);
  PasswordFile file(path_);
  ASSERT_TRUE(file.Set("Jane Caller", "$y$one").ok());
  EXPECT_EQ(Mode(), 0600u);
  // A file a sysop copied in open to all is made private by the next change.
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  ASSERT_TRUE(file.Set("Bob Mate", "$y$two").ok());
  EXPECT_EQ(Mode(), 0600u);
  umask(before);
}

// Root (the sysop at his tools) writes the file for the board's user: a new
// file is the directory's owner's, a rewritten one stays its owner's.
TEST_F(PasswordFileTest, WrittenByRootTheFileStaysTheBoardUsers) {
  // Only root can give a directory to another user, which the test does below.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kBoardUser = 65534;
  constexpr gid_t kBoardGroup = 65534;
  auto owner = [this] {
    struct stat info {};
    EXPECT_EQ(stat(path_.c_str(), &info), 0);
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
  };
  const std::string expected = std::to_string(kBoardUser) + ":" + std::to_string(kBoardGroup);
  ASSERT_EQ(chown(dir_.c_str(), kBoardUser, kBoardGroup), 0);
  PasswordFile file(path_);
  ASSERT_TRUE(file.Set("Jane Caller", "$y$one").ok());
  EXPECT_EQ(owner(), expected) << "new: the directory's owner's";
  // The directory goes back to root while the file stays the board user's. Now the two owners
  // differ, so the next Set shows that a rewrite takes its owner from the old file and not from
  // the directory.
  ASSERT_EQ(chown(dir_.c_str(), 0, 0), 0);
  ASSERT_TRUE(file.Set("Bob Mate", "$y$two").ok());
  EXPECT_EQ(owner(), expected) << "rewritten: its owner's still";
  EXPECT_EQ(Mode(), 0600u);
}

TEST_F(PasswordFileTest, ADamagedLineIsAnErrorAndNoChangeLosesIt) {
  // The second line has a blank where the tab between name and hash belongs.
  Write("passwords.dat", "Jane Caller\t$y$one\nBob Mate $y$two\n");
  PasswordFile file(path_);
  StoredPassword stored;
  bool found = false;
  // Jane's own line is sound, yet the search fails: one bad line spoils the whole file. The
  // message gives the file and the line number, 2, so the sysop can find it.
  board::jam::Status status = file.Find("Jane Caller", stored, found);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("passwords.dat:2:"), std::string::npos) << status.message();
  // Set refuses as well, and the bytes stay as they were, the damaged line included.
  EXPECT_FALSE(file.Set("Jane Caller", "$y$new").ok());
  EXPECT_EQ(Read("passwords.dat"), "Jane Caller\t$y$one\nBob Mate $y$two\n");
  EXPECT_FALSE(file.Set("Two\nLines", "$y$x").ok()) << "a name that would make a line of its own";
}

// Processes that change the file at once each keep their own lines: every
// change is made on the file the change before left.
TEST_F(PasswordFileTest, ChangesOfManyProcessesAtOnceLoseNothing) {
  constexpr int kProcesses = 6;
  constexpr int kNamesEach = 15;
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    pid_t child = fork();
    // The child opens the file for itself, as a separate program would. It leaves by _exit, so it
    // neither goes on with the test nor runs the exit handlers it inherited from the parent.
    if (child == 0) {
      PasswordFile file(path_);
      for (int name = 0; name < kNamesEach; ++name)
        if (!file.Set("Caller " + std::to_string(process) + "-" + std::to_string(name), "$y$h").ok())
          _exit(1);
      _exit(0);
    }
    children.push_back(child);
  }
  // All children must be done before the file is read, or the count would catch it half filled.
  // Status 1 means that a Set failed in that child.
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text = Read("passwords.dat");
  // Six processes with 15 names each make 90 lines. A change built on an old copy of the file
  // would drop another process's line, and the count would fall short.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kProcesses * kNamesEach) << text;
  for (int process = 0; process < kProcesses; ++process)
    for (int name = 0; name < kNamesEach; ++name) {
      std::string caller = "Caller " + std::to_string(process) + "-" + std::to_string(name);
      EXPECT_EQ(Found(caller), caller + "=$y$h");
    }
}

}  // namespace
