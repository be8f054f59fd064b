// Programs run with the caller's line or the board's log, their exit
// status given back; the shell refused on a remote call; uploads received
// with rz, counted and renamed to safe names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "board/dos/dos_names.h"
#include "board/programs/outside_programs.h"
#include "board/programs/program_runner.h"
#include "tests/board/programs/scratch_directory.h"
#include "tests/harness/scoped_umask.h"

namespace {

using programs_test::ReadFile;
using programs_test::ScratchDirectory;
using programs_test::TestContext;
using programs_test::Tree;
using programs_test::WriteFile;

// A caller's line made of a socket pair: the board's end is given to
// programs, the test plays the caller on the other end.
class SocketConnection : public board::Connection {
 public:
  SocketConnection() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~SocketConnection() override {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int ReadByte(int) override { return board::kHungUp; }
  bool Write(std::string_view) override { return true; }
  int InputFd() const override { return fds_[0]; }
  int OutputFd() const override { return fds_[0]; }
  void Suspend() override { ++suspended; }
  void Resume() override { ++resumed; }

  int CallerFd() const { return fds_[1]; }
  std::string ReadAllFromBoard() {
    ::shutdown(fds_[0], SHUT_WR);
    std::string bytes;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(fds_[1], buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
  }

  int suspended = 0, resumed = 0;

 private:
  int fds_[2];
};

TEST(RunningPrograms, ProtocolGetsTheLineAndAnUpperCasedPathIsFound) {
  ScratchDirectory scratch;
  std::string dir = scratch.Sub("node1");
  WriteFile(dir + "abc1.qwk", "packet bytes");
  SocketConnection line;
  TestContext test(scratch, &line, false);
  std::string upper = dir;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // The door upper-cases the file's path before it runs the protocol.
  board::ProgramResult result = board::RunProgram("*Q*Ncat " + upper + "ABC1.QWK", test.context);
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(line.ReadAllFromBoard(), "packet bytes");
  // A transfer keeps the raw line: nothing typed ahead is thrown away.
  EXPECT_EQ(line.suspended, 0);
}

TEST(RunningPrograms, ExitStatusAndProgramsThatCannotStart) {
  ScratchDirectory scratch;
  TestContext test(scratch);
  struct Case {
    const char* text;
    bool ran;
    int exitCode;
  } cases[] = {
      {"*Q*Ntrue", true, 0},
      {"*Q*Nfalse", true, 1},
      {"*Q*Nsh -c kill${IFS}-TERM${IFS}$$", true, 128 + 15},  // a signal ends it
      {"*Q*Nno-such-program-here -x", false, 127},
      {"*Q*N/no/such/dir/sz #", false, 127},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.text);
    board::ProgramResult result = board::RunProgram(test_case.text, test.context);
    EXPECT_EQ(result.ran, test_case.ran);
    EXPECT_EQ(result.exitCode, test_case.exitCode);
  }
  // The board's log names each failed program with its status.
  std::string log = ReadFile(test.config.logFile);
  for (const char* line : {"false failed (exit status 1)", "sh failed (exit status 143)",
                           "cannot start no-such-program-here: No such file or directory (exit status 127)",
                           "cannot start /no/such/dir/sz: No such file or directory (exit status 127)"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("true failed"), std::string::npos) << log;
}

// A program gets the three standard descriptors and nothing else of the
// board's, however high a descriptor the board holds.
TEST(RunningPrograms, ProgramsInheritOnlyTheStandardDescriptors) {
  ScratchDirectory scratch;
  int low = ::open("/dev/null", O_RDONLY);
  int high = ::fcntl(low, F_DUPFD, 1500);
  ASSERT_GE(low, 3);
  ASSERT_GE(high, 1500);
  board::ProgramRun run;
  run.argv = {"ls", "/proc/self/fd"};
  run.logFile = scratch.Path() + "fds.txt";
  board::ProgramResult result = board::RunProgramVector(run);
  ::close(low);
  ::close(high);
  ASSERT_TRUE(result.ran);
  // ls itself opens one descriptor to read the directory.
  std::istringstream listed(ReadFile(run.logFile));
  std::vector<int> fds;
  for (int fd; listed >> fd;) fds.push_back(fd);
  ASSERT_GE(fds.size(), 3u);
  EXPECT_EQ(std::vector<int>(fds.begin(), fds.begin() + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_LE(fds.size(), 4u) << ReadFile(run.logFile);
}

// A program may change a directory within one tick of the file system's
// clock, leaving its time as it was (set back by hand here): the names it
// made are found all the same, since every program run makes the board
// look its directories up afresh.
TEST(RunningPrograms, NamesAProgramMadeAreFoundAfterIt) {
  ScratchDirectory scratch;
  const std::string directory = scratch.Path();
  EXPECT_EQ(board::ResolvePath(directory + "prog.txt"), directory + "prog.txt");
  struct stat before {};
  ASSERT_EQ(::stat(directory.c_str(), &before), 0);
  board::ProgramRun run;
  run.argv = {"touch", "PROG.TXT"};
  run.workDirectory = directory;
  ASSERT_EQ(board::RunProgramVector(run).exitCode, 0);
  timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
  EXPECT_EQ(board::ResolvePath(directory + "prog.txt"), directory + "PROG.TXT");
}

TEST(RunningPrograms, ArchiverOutputGoesToTheLogNotTheLine) {
  ScratchDirectory scratch;
  SocketConnection line;
  TestContext test(scratch, &line, false);
  WriteFile(scratch.Path() + "A.TXT", "a");
  board::RunProgram("*N*Q*C /c ARJ.EXE A " + scratch.Path() + "P.QWK " + scratch.Path() + "A.TXT",
                    test.context);
  EXPECT_EQ(line.ReadAllFromBoard(), "");
  EXPECT_EQ(line.suspended, 0);
  EXPECT_NE(ReadFile(test.config.logFile).find("ARJ32"), std::string::npos);  // arj's own banner
}

TEST(RunningPrograms, ShellIsRefusedOnARemoteCallAtOnce) {
  ScratchDirectory scratch;
  SocketConnection line;
  TestContext test(scratch, &line, false);
  auto start = std::chrono::steady_clock::now();
  board::ProgramResult result = board::RunProgram("*N*Q*C", test.context);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(result.ran);
  EXPECT_EQ(line.suspended, 0);
  EXPECT_NE(ReadFile(test.config.logFile).find("no shell here"), std::string::npos);
}

TEST(Upload, ReceivesWithRzCountsAndRenamesUnsafeNames) {
  ScratchDirectory scratch;
  std::string up = scratch.Sub("up");
  std::string outgoing = scratch.Sub("caller");
  WriteFile(up + "OLD.REP", "already here");
  WriteFile(outgoing + "DEMO1.REP", "one");
  WriteFile(outgoing + "my reply.REP", "two");
  WriteFile(outgoing + "a;$(touch PWNED).REP", "three");
  WriteFile(outgoing + "VQ~1.REP", "four");  // a DOS name: kept
  SocketConnection line;
  TestContext test(scratch, &line, false);

  // The caller's side sends with sz on the other end of the line.
  std::thread caller([&] {
    board::ProgramRun run;
    run.argv = {"sz", "-b", outgoing + "DEMO1.REP", outgoing + "my reply.REP", outgoing + "a;$(touch PWNED).REP",
                outgoing + "VQ~1.REP"};
    run.streams = board::ProgramStreams::kConnection;
    run.inputFd = line.CallerFd();
    run.outputFd = line.CallerFd();
    run.logFile = scratch.Path() + "caller.log";
    board::RunProgramVector(run);
  });
  int received = board::ReceiveUpload(up, test.context);
  caller.join();

  EXPECT_EQ(received, 4);
  EXPECT_EQ(Tree(up), (std::vector<std::string>{"DEMO1.REP", "OLD.REP", "VQ~1.REP", "a_$(touch_PWNED).REP",
                                                "my_reply.REP"}));
  EXPECT_EQ(ReadFile(up + "my_reply.REP"), "two");
  EXPECT_EQ(ReadFile(up + "OLD.REP"), "already here");
  EXPECT_FALSE(std::filesystem::exists(up + "PWNED"));
  EXPECT_EQ(line.suspended, 0);
}

// rz gives a received file the rights the sender sent, whatever the
// umask; an upload is kept as the board's own file all the same.
TEST(Upload, ReceivedFilesTakeTheBoardsUmaskNotTheSendersRights) {
  ScratchDirectory scratch;
  std::string up = scratch.Sub("up");
  std::string outgoing = scratch.Sub("caller");
  WriteFile(outgoing + "DEMO1.REP", "open to all");
  ASSERT_EQ(::chmod((outgoing + "DEMO1.REP").c_str(), 0777), 0);
  SocketConnection line;
  TestContext test(scratch, &line, false);

  harness::ScopedUmask boards(007);
  std::thread caller([&] {
    board::ProgramRun run;
    run.argv = {"sz", "-b", outgoing + "DEMO1.REP"};
    run.streams = board::ProgramStreams::kConnection;
    run.inputFd = line.CallerFd();
    run.outputFd = line.CallerFd();
    run.logFile = scratch.Path() + "caller.log";
    board::RunProgramVector(run);
  });
  int received = board::ReceiveUpload(up, test.context);
  caller.join();

  ASSERT_EQ(received, 1) << ReadFile(test.config.logFile);
  struct stat info {};
  ASSERT_EQ(::stat((up + "DEMO1.REP").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07, 0u) << std::oct << (info.st_mode & 07777);
  EXPECT_EQ(ReadFile(up + "DEMO1.REP"), "open to all");
}

TEST(Upload, LocalCallReceivesNothing) {
  ScratchDirectory scratch;
  std::string up = scratch.Sub("up");
  TestContext test(scratch, nullptr, true);
  EXPECT_EQ(board::ReceiveUpload(up, test.context), 0);
  EXPECT_TRUE(Tree(up).empty());
}

}  // namespace
