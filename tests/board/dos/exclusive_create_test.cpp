// Files a call creates exclusively are owned by the call: a live owner keeps
// them whatever descriptors come and go, and a file whose owner is gone is
// taken over by the next exclusive create at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/dos/file_runtime.h"
#include "tests/harness/scratch_test.h"

namespace {

namespace fs = std::filesystem;

class ExclusiveCreateTest : public harness::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    lock_ = dir_ + "VELQUIN.BSY";
    for (board::FileRuntime* files : {&mine_, &other_})
      files->SetTakeOverNotice([this](const std::string& path) { notices_.push_back(path); });
  }

  // Another process makes the file exclusively, writes to it, closes its
  // handle and opens and closes the file once more (either close would drop
  // a lock held by the process rather than by its own description), then
  // stays until it is killed.
  pid_t OwnerInAnotherProcess() {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      board::FileRuntime files;
      int handle = files.Open(lock_.c_str(), kFileCreateExclusive);
      if (handle < 0) _exit(3);
      files.Write(handle, "held", 4);
      files.Close(handle);
      files.Close(files.Open(lock_.c_str(), kFileRead));
      if (write(ready[1], "r", 1) != 1) _exit(3);
      for (;;) pause();
    }
    char byte;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    return pid;
  }

  std::string lock_;
  board::FileRuntime mine_;
  board::FileRuntime other_;  // another call in this process: a description of its own
  std::vector<std::string> notices_;
};

TEST_F(ExclusiveCreateTest, ALiveOwnerIsRefusedAndAKilledOnesFileIsTakenOverAtOnce) {
  pid_t owner = OwnerInAnotherProcess();
  EXPECT_EQ(mine_.Open(lock_.c_str(), kFileCreateExclusive), -1);
  EXPECT_EQ(mine_.Open((dir_ + "velquin.bsy").c_str(), kFileCreateExclusive), -1);
  EXPECT_EQ(Read("VELQUIN.BSY"), "held");
  EXPECT_TRUE(notices_.empty());

  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  int handle = mine_.Open(lock_.c_str(), kFileCreateExclusive);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Read("VELQUIN.BSY"), "") << "answered as a fresh create";
  EXPECT_EQ(notices_, std::vector<std::string>{lock_});
  mine_.Write(handle, "mine", 4);
  mine_.Close(handle);
  EXPECT_EQ(other_.Open(lock_.c_str(), kFileCreateExclusive), -1) << "the new owner is alive";
  EXPECT_EQ(Read("VELQUIN.BSY"), "mine");
}

TEST_F(ExclusiveCreateTest, DeletingThroughTheRuntimeOrEndingTheCallLetsGo) {
  mine_.Close(mine_.Open(lock_.c_str(), kFileCreateExclusive));
  EXPECT_EQ(other_.Open(lock_.c_str(), kFileCreateExclusive), -1);
  EXPECT_EQ(mine_.Delete(lock_.c_str()), 0);
  other_.Close(other_.Open(lock_.c_str(), kFileCreateExclusive));
  EXPECT_TRUE(notices_.empty()) << "a deleted lock leaves nothing to take over";

  other_.CloseAll();  // the other call ends and leaves its file behind
  ASSERT_TRUE(fs::exists(lock_));
  EXPECT_GE(mine_.Open(lock_.c_str(), kFileCreateExclusive), 0);
  EXPECT_EQ(notices_, std::vector<std::string>{lock_});
}

TEST_F(ExclusiveCreateTest, ALeftFileThisCallMayNotWriteIsReplaced) {
  Write("VELQUIN.BSY", "left by a call run as another user");
  fs::permissions(lock_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_, fs::perms::all);
  // Root may write any file: the create then runs as nobody.
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    board::FileRuntime files;
    bool noticed = false;
    files.SetTakeOverNotice([&](const std::string&) { noticed = true; });
    int handle = files.Open(lock_.c_str(), kFileCreateExclusive);
    _exit(handle >= 0 && noticed ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read("VELQUIN.BSY"), "") << "answered as a fresh create";
}

TEST_F(ExclusiveCreateTest, ALinkOrADirectoryAtThePathIsNeverTaken) {
  Write("elsewhere", "keep");
  fs::create_symlink(dir_ + "elsewhere", lock_);
  fs::create_directory(dir_ + "LOG.$$$");
  EXPECT_EQ(mine_.Open(lock_.c_str(), kFileCreateExclusive), -1);
  EXPECT_EQ(mine_.Open((dir_ + "LOG.$$$").c_str(), kFileCreateExclusive), -1);
  EXPECT_EQ(Read("elsewhere"), "keep");
  EXPECT_TRUE(notices_.empty());
}

}  // namespace
