// The qwk and rep commands of the real program, run as a shell or cron runs
// them: the packet on stdout is one the reader takes (the files of a
// packet, the messages as they stand in the base), a second qwk finds no
// new mail, and a packet that did not reach its reader whole stores
// nothing, so its messages come again under the same number. rep posts
// the packet a reader wrote and says "already posted" the second time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "board/msgbase/message_base.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/run_program.h"
#include "tests/qwk/packet_support.h"
#include "tests/rep/reply_packet.h"

namespace {

namespace fs = std::filesystem;
using harness::FixtureBoard;
using harness::RunProgram;
using harness::Stdout;
using harness::Streams;

constexpr char kCaller[] = "Jane Caller";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One line on stderr, ended by its line break.
bool OneLine(const std::string& err) { return !err.empty() && err.find('\n') == err.size() - 1; }

// A board with an area of three messages, one of them to the caller, and
// the caller's first packet number 6; new callers take every area.
class PacketCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Ini("Intro", "NO").Ini("Serial", "5").Ini("QWKE", "YES");
    board.Ini("UploadPath", board.Dir() + "upload/");
    board.Setting("new_user_areas", "all");
    board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
    for (int i = 1; i <= 3; ++i)
      board.Message(1, {.from = "Sam Sysop", .to = i == 2 ? kCaller : "All",
                        .subject = "Note " + std::to_string(i), .text = "Text of note " + std::to_string(i) + "\r\n"});
    board.Config();
    board.InstallModule();
    ASSERT_EQ(RunProgram({VELQUIN_BOARD_PROGRAM, "users", board.ConfigPath(), "add", kCaller}).status, 0);
  }

  harness::Ran Qwk(Streams streams = {}, std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {VELQUIN_BOARD_PROGRAM, "qwk", board.ConfigPath(), "--user", kCaller};
    argv.insert(argv.end(), more.begin(), more.end());
    return RunProgram(argv, streams);
  }

  harness::Ran Rep(const std::string& packet) {
    Streams streams;
    streams.stdinFile = packet;
    return RunProgram({VELQUIN_BOARD_PROGRAM, "rep", board.ConfigPath(), "--user", kCaller}, streams);
  }

  uint32_t LastRead() {
    board::MessageBase base(board.Config());
    return base.GetLastRead(1, 1, kCaller);
  }
  std::string Ini() { return board.ReadFile("module/VELQUIN.INI"); }
  // The packets the activity log holds (kind 1).
  size_t PacketRecords() {
    size_t packets = 0;
    for (const auto& record : board.ActivityLog()) packets += record.kind == 1;
    return packets;
  }

  // The files of a packet, unpacked by the archiver a reader uses.
  std::string Unpacked(const std::string& packetBytes) {
    board.WriteFile("taken.qwk", packetBytes);
    const std::string into = board.Dir() + "taken/";
    fs::create_directories(into);
    EXPECT_EQ(std::system(("unzip -qq -o " + board.Dir() + "taken.qwk -d " + into).c_str()), 0);
    return into;
  }

  FixtureBoard board;
};

// The caller's packets are named TEST and their number.
class QwkCommand : public PacketCommands {
 protected:
  void SetUp() override {
    PacketCommands::SetUp();
    board.Ini("Id", "TEST");
  }
};

TEST_F(QwkCommand, WritesAPacketTheReaderTakesAndTheSecondFindsNoNewMail) {
  harness::Ran first = Qwk();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(OneLine(first.err)) << first.err;
  EXPECT_TRUE(Contains(first.err, "TEST6.QWK written to stdout")) << first.err;
  EXPECT_EQ(first.out, board.ReadFile("node1/TEST6.QWK")) << "the packet the door built, byte for byte";

  const std::string files = Unpacked(first.out);
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "001.NDX", "PERSONAL.NDX", "TOREADER.EXT"})
    EXPECT_TRUE(fs::exists(files + name)) << name;
  std::ifstream in(files + "MESSAGES.DAT", std::ios::binary);
  std::vector<packet_test::PacketMessage> messages =
      packet_test::MessagesOf(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_EQ(messages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Contains(messages[i].header, "Note " + std::to_string(i + 1))) << messages[i].header;
    EXPECT_TRUE(Contains(messages[i].text, "Text of note " + std::to_string(i + 1))) << messages[i].text;
  }
  EXPECT_TRUE(Contains(messages[1].header, "JANE CALLER") || Contains(messages[1].header, kCaller));
  std::ifstream control(files + "CONTROL.DAT", std::ios::binary);
  std::vector<std::string> lines = packet_test::Lines(std::string(std::istreambuf_iterator<char>(control), {}));
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[4], "6 ,TEST6") << "the BBS ID a reader names its replies by";

  // Stored once, as after a packet a caller received.
  EXPECT_EQ(LastRead(), 3u);
  EXPECT_TRUE(Contains(Ini(), "Serial=6"));
  EXPECT_TRUE(board.Exists("module/PKT00001.MAP"));
  EXPECT_EQ(PacketRecords(), 1u);
  UserRecord caller = board.StoredUser(1);
  EXPECT_STREQ(caller.name, kCaller);
  EXPECT_NE(caller.userFlags & kUserFlagAnsi, 0u) << "the caller's own terminal settings stay";

  harness::Ran second = Qwk();
  EXPECT_EQ(second.status, 6) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_TRUE(OneLine(second.err) && Contains(second.err, "no new mail")) << second.err;
  EXPECT_EQ(LastRead(), 3u);
  EXPECT_TRUE(Contains(Ini(), "Serial=6"));
  EXPECT_EQ(PacketRecords(), 1u);
  EXPECT_FALSE(board.Exists("node1/HANDOVER.PRO")) << "the command leaves its node as a call does";
}

TEST_F(QwkCommand, APacketNotWrittenWholeStoresNothingAndComesAgain) {
  struct Case {
    const char* what;
    Stdout out;
    const char* file;
    const char* said;
  };
  const Case cases[] = {
      {"stdout closed", Stdout::kClosed, "", "stdout is not open"},
      {"the reader gone", Stdout::kReaderGone, "", "Broken pipe"},
      {"a full disk", Stdout::kFile, "/dev/full", "No space left"},
  };
  for (const Case& c : cases) {
    Streams streams;
    streams.out = c.out;
    streams.stdoutFile = c.file;
    harness::Ran ran = Qwk(streams);
    EXPECT_EQ(ran.status, 1) << c.what << ": " << ran.err;
    EXPECT_TRUE(OneLine(ran.err) && Contains(ran.err, c.said) && Contains(ran.err, "nothing was stored"))
        << c.what << ": " << ran.err;
    EXPECT_EQ(LastRead(), 0u) << c.what;
    EXPECT_TRUE(Contains(Ini(), "Serial=5")) << c.what;
    EXPECT_FALSE(board.Exists("module/PKT00001.MAP")) << c.what;
    EXPECT_EQ(PacketRecords(), 0u) << c.what;
  }
  // The same messages under the same number, into a file this time.
  const std::string file = board.Dir() + "X.QWK";
  harness::Ran ran = Qwk({}, {"--out", file});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(Contains(ran.err, "TEST6.QWK written to " + file)) << ran.err;
  EXPECT_EQ(board.ReadFile("X.QWK"), board.ReadFile("node1/TEST6.QWK"));
  EXPECT_EQ(LastRead(), 3u);
}

// The door's intro, its question about the new-files list, its farewell
// and a transfer counted by its log file all take their default answers:
// the packet is the one a caller who pressed Enter at each would get.
TEST_F(QwkCommand, EveryPromptOfTheDoorTakesItsDefault) {
  board.Ini("Download", "LOG").Ini("NewFiles", "ASK").Ini("End", "YES");
  board.WriteFile("module/VELQUIN.INI", Replaced(board.ReadFile("module/VELQUIN.INI"), "Intro=NO", "Intro=YES"));
  board.WriteFile("display/NEWFILES.DAT", "New files this week\r\n");
  board.Ini("ANSI", board.Dir() + "display/");
  harness::Ran ran = Qwk();
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(fs::exists(Unpacked(ran.out) + "NEWFILES.DAT")) << "ASK answered yes, its default";
  EXPECT_EQ(LastRead(), 3u);
  EXPECT_FALSE(board.Exists("node1/HANDOVER.LOG")) << "the door deletes the transfer's log";
}

// A reader of stdout that takes nothing holds the packet's writing; the
// wait is watched as every wait of a call: SIGTERM ends the command, and
// nothing is stored for the packet it did not finish.
TEST_F(QwkCommand, AStoppedCommandWaitingForItsReaderStoresNothing) {
  // Messages of text that packs badly, so the packet is more than a pipe holds.
  uint32_t seed = 7;
  for (int i = 0; i < 60; ++i) {
    std::string noise;
    for (int c = 0; c < 2000; ++c) noise += static_cast<char>('!' + ((seed = seed * 1103515245u + 12345u) >> 16) % 90);
    board.Message(1, {.subject = "Noise " + std::to_string(i), .text = noise + "\r\n"});
  }
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    execl(VELQUIN_BOARD_PROGRAM, VELQUIN_BOARD_PROGRAM, "qwk", board.ConfigPath().c_str(), "--user", kCaller,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The pipe fills up and stays full: the board waits for its reader.
  int queued = 0;
  for (int waited = 0; waited < 30000 && queued < 65536; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ioctl(out[0], FIONREAD, &queued);
  }
  EXPECT_GE(queued, 65536);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "still waiting for the reader";
  kill(child, SIGTERM);
  int status = -1;
  for (int waited = 0; waited < 10000 && waitpid(child, &status, WNOHANG) == 0; waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!WIFEXITED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the command did not end on SIGTERM";
  }
  close(out[0]);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(LastRead(), 0u);
  EXPECT_TRUE(Contains(Ini(), "Serial=5"));
  EXPECT_EQ(PacketRecords(), 0u);
  EXPECT_TRUE(Contains(board.ReadFile("board.log"), "qwk ended, the caller hung up")) << board.ReadFile("board.log");
}

// vqde2.rep is what MultiMail 0.52 made from packet 2 of the demo board:
// one reply to All in area 2.
const std::string kReaderReply = std::string(VELQUIN_SOURCE_DIR) + "/tests/rep/fixtures/vqde2.rep";

TEST_F(PacketCommands, RepPostsAReadersPacketAndTheSecondTimeItIsAlreadyPosted) {
  board.Ini("Id", "VQDEMO");  // the demo board's, whose packet the reader answered
  board.Area({.number = 2, .name = "Private Mail", .qwkTag = "PRIVATE"});
  board.Config();

  harness::Ran first = Rep(kReaderReply);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_TRUE(Contains(first.out, "Identifying VQDE2.REP ... <ZIP>\n")) << first.out;
  EXPECT_TRUE(Contains(first.out, " * Message to All                            | Area 2\n")) << first.out;
  EXPECT_FALSE(Contains(first.out, "Press")) << "no prompt reaches the lines: " << first.out;
  EXPECT_FALSE(Contains(first.out, "\x1b")) << first.out;
  EXPECT_EQ(board.MessageCount(2), 1u);
  EXPECT_EQ(board.StoredMessage(2, 1).Find(board::jam::kSenderName), kCaller);

  harness::Ran second = Rep(kReaderReply);
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(Contains(second.out, "Already Posted as Message 1 in Area 2 !")) << second.out;
  EXPECT_EQ(board.MessageCount(2), 1u);
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));

  // A reply the door refuses (an area the board does not have) makes the
  // status tell so, beside the one it posts.
  board.WriteFile("stage/VQDE3.MSG", reptest::ReplyFile({{.to = "SAM SYSOP", .conference = 9, .text = "Nowhere\xe3"},
                                                         {.to = "SAM SYSOP", .conference = 1, .text = "Here\xe3"}},
                                                        "VQDE3"));
  ASSERT_EQ(std::system(("cd " + board.Dir() + "stage && zip -q REPLY.ZIP VQDE3.MSG").c_str()), 0);
  harness::Ran mixed = Rep(board.Dir() + "stage/REPLY.ZIP");
  EXPECT_EQ(mixed.status, 7) << mixed.out << mixed.err;
  EXPECT_TRUE(Contains(mixed.out, "AREA UNDEFINED")) << mixed.out;
  EXPECT_TRUE(OneLine(mixed.err) && Contains(mixed.err, "not posted")) << mixed.err;
  EXPECT_EQ(board.MessageCount(1), 4u);
}

TEST_F(PacketCommands, ACommandLineTheyCannotTakeIsAUsageErrorAndHelpIsOnStdout) {
  for (const char* command : {"qwk", "rep"}) {
    harness::Ran help = RunProgram({VELQUIN_BOARD_PROGRAM, command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_TRUE(Contains(help.out, std::string("usage: velquin-board ") + command)) << help.out;
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {board.ConfigPath()},                                          // nobody named
             {board.ConfigPath(), "--user", kCaller, "--drop", "DOOR32.SYS"},  // two callers
             {board.ConfigPath(), "--user", kCaller, "--verbose"}}) {
      words.insert(words.begin(), {VELQUIN_BOARD_PROGRAM, command});
      harness::Ran ran = RunProgram(words);
      EXPECT_EQ(ran.status, 2) << command << " " << words.back();
      EXPECT_EQ(ran.out, "");
      EXPECT_TRUE(Contains(ran.err, std::string("usage: velquin-board ") + command)) << ran.err;
    }
    // A name typed wrong makes no new caller.
    harness::Ran stranger = RunProgram({VELQUIN_BOARD_PROGRAM, command, board.ConfigPath(), "--user", "Jane Caler"});
    EXPECT_EQ(stranger.status, 1) << stranger.err;
    EXPECT_TRUE(OneLine(stranger.err) && Contains(stranger.err, "no caller \"Jane Caler\"")) << stranger.err;
  }
  EXPECT_EQ(board.ReadFile("users.dat").size(), sizeof(UserRecord)) << "the one caller of the set-up alone";
  EXPECT_FALSE(Contains(board.ReadFile("board.log"), "started")) << "nothing ran";
}

}  // namespace
