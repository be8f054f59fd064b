// The message-base services as the door calls them, and the board's line
// editor, inside a call on the real board services.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "board/call/menu_functions.h"
#include "host/door_file.h"
#include "host/host.h"
#include "tests/harness/door_session.h"
#include "tests/harness/record_lock.h"

namespace {

// A packed record's field, copied out by value.
template <typename T>
T Field(T value) {
  return value;
}

TEST(MessageServices, DoorPostsReadsAndKeepsItsPointerThroughTheServices) {
  harness::FixtureBoard board;
  board.Area({.number = 2, .name = "Chat", .qwkTag = "CHAT"});
  harness::DoorSession call(board);
  int posted = -2, found = 0, next = 1;
  MessageHeader header{};
  char text[10240] = {};
  uint32_t pointer = 99;
  call.Run([&] {
    HostNewMessageText("First line\r\n");
    HostAppendMessageText("Second line\r\n");
    posted = HostPostMessage("Demo Caller", "Sam Sysop", "Question", 2, 1);
    found = HostReadMessage(&header, 2, 1, 0);
    HostMessageText(&header, text, 10239);
    next = HostReadNextMessage(&header, 2, 1);
    HostSetLastRead(2, 1, 1);
    pointer = HostGetLastRead(2, 1);
  });
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(std::string(header.from), "Demo Caller");
  EXPECT_EQ(std::string(header.to), "Sam Sysop");
  EXPECT_EQ(Field(header.attributes), kMessagePrivate);
  EXPECT_EQ(std::string(text), "First line\r\nSecond line\r\n");
  EXPECT_NE(next, 1);
  EXPECT_EQ(pointer, 1u);
  // Stored with CR line ends.
  EXPECT_EQ(board.ReadFile("msgbase/area2.jdt"), "First line\rSecond line\r");
}

// The board posts only a text it wrote whole for this message: never what
// the work file holds from before (an earlier message's, another call's),
// and each text once.
TEST(MessageServices, OnlyATextWrittenForThisMessageIsPosted) {
  harness::FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  board.WriteFile("node1/msgtmp.", "Left by an earlier call\r\n");
  harness::DoorSession call(board);
  int before = -2, posted = -2, again = -2;
  bool added = true;
  call.Run([&] {
    before = HostPostMessage("Demo Caller", "All", "Nothing written", 1, 0);
    added = HostAppendMessageText("More\r\n");
    HostNewMessageText("My own\r\n");
    posted = HostPostMessage("Demo Caller", "All", "Mine", 1, 0);
    again = HostPostMessage("Demo Caller", "All", "Mine again", 1, 0);
  });
  EXPECT_EQ(before, -1);
  EXPECT_FALSE(added) << "no text was started to add to";
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(again, -1) << "the text was posted once already";
  EXPECT_EQ(board.MessageCount(1), 1u);
  EXPECT_EQ(board.ReadFile("msgbase/area1.jdt"), "My own\r");
  EXPECT_NE(board.ReadFile("board.log").find("reply to All in area 1 not posted: its text was not written whole"),
            std::string::npos)
      << board.ReadFile("board.log");
}

// The text is kept by the board until something may look at its work file:
// a text posted straight away makes no file; one the door opens (or a
// program it runs) is on disk whole at that moment, and what is added after
// goes there too; a text the door rewrote through the file services is the
// one posted; a work file that cannot be written refuses the post.
TEST(MessageServices, TheWorkFileIsMadeWhenTheDoorLooksAtIt) {
  harness::FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  harness::DoorSession call(board);
  bool fileAfterPost = true;
  std::string seen, seenLater;
  int rewritten = -2;
  call.Run([&] {
    HostNewMessageText("Straight\r\n");
    HostPostMessage("Demo Caller", "All", "Straight", 1, 0);
    fileAfterPost = DoorFile("msgtmp.", kFileRead).IsOpen();

    HostNewMessageText("Looked ");
    HostAppendMessageText("at\r\n");
    char bytes[64] = {};
    DoorFile("msgtmp.", kFileRead).Read(bytes, sizeof bytes - 1);
    seen = bytes;
    HostAppendMessageText("Later\r\n");
    HostPostMessage("Demo Caller", "All", "Looked at", 1, 0);
    std::memset(bytes, 0, sizeof bytes);
    DoorFile("msgtmp.", kFileRead).Read(bytes, sizeof bytes - 1);
    seenLater = bytes;
    HostFileDelete("msgtmp.");

    HostNewMessageText("Before\r\n");
    {
      DoorFile rewrite("msgtmp.", kFileCreate);
      rewrite.WriteText("Rewritten by the door\r\n");
    }
    rewritten = HostPostMessage("Demo Caller", "All", "Rewritten", 1, 0);
  });
  EXPECT_FALSE(fileAfterPost);
  EXPECT_EQ(seen, "Looked at\r\n");
  EXPECT_EQ(seenLater, "Looked at\r\nLater\r\n");
  EXPECT_EQ(rewritten, 0);
  ASSERT_EQ(board.MessageCount(1), 3u);
  EXPECT_EQ(board.ReadFile("msgbase/area1.jdt"), "Straight\rLooked at\rLater\rRewritten by the door\r");

  // The work file's name stands for /dev/full: the text cannot reach it.
  harness::FixtureBoard full;
  full.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  std::filesystem::create_symlink("/dev/full", full.NodeDir() + "msgtmp.");
  harness::DoorSession fullCall(full);
  int posted = -2;
  fullCall.Run([&] {
    HostNewMessageText("Lost\r\n");
    DoorFile("msgtmp.", kFileRead);  // the door looks at it
    posted = HostPostMessage("Demo Caller", "All", "Lost", 1, 0);
  });
  EXPECT_EQ(posted, -1);
  EXPECT_EQ(full.MessageCount(1), 0u);
  EXPECT_NE(full.ReadFile("board.log").find(std::strerror(ENOSPC)), std::string::npos) << full.ReadFile("board.log");
}

// The replies of an upload keep what the first post took (the area's base,
// posted.dat) for the next; the call lets go before it writes to the
// caller's line, waits for a key or waits for anything else.
TEST(MessageServices, TheLocksAPostKeptGoBeforeTheLineIsWrittenToOrAnythingWaits) {
  harness::FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  harness::DoorSession call(board);
  const std::string base = board.Dir() + "msgbase/area1.jhr", posted = board.Dir() + "posted.dat";
  struct Step {
    const char* what;
    void (*after)();
  };
  const Step steps[] = {
      {"a pause", [] { HostDelay(0); }},
      {"output that fills the line's buffer", [] { HostPrintf("%s", std::string(5000, 'x').c_str()); }},
      {"a key read", [] { HostGetKey(); }},
      {"a prompt", [] { HostHotkey("Y"); }},
  };
  std::vector<std::pair<bool, bool>> keptThenLetGo;
  int number = 0;
  call.Run(
      [&] {
        for (const Step& step : steps) {
          HostNewMessageText(("Reply " + std::to_string(++number) + "\r\n").c_str());
          HostPostMessage("Demo Caller", "All", "Kept", 1, 0);
          HostPrintf("\n * Message to All");  // the line of each reply: held back, not written
          bool kept = harness::LockedForAnotherProcess(base) && harness::LockedForAnotherProcess(posted);
          step.after();
          keptThenLetGo.emplace_back(kept, !harness::LockedForAnotherProcess(base) &&
                                               !harness::LockedForAnotherProcess(posted));
        }
      },
      "YY");  // one for the key read, one for the prompt
  ASSERT_EQ(keptThenLetGo.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_TRUE(keptThenLetGo[i].first) << steps[i].what;
    EXPECT_TRUE(keptThenLetGo[i].second) << steps[i].what;
  }
  EXPECT_EQ(board.MessageCount(1), std::size(steps));
}

TEST(MessageEditor, CallerWritesAMessageLineByLine) {
  harness::FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  board.Area({.number = 6, .name = "Sysop Only", .qwkTag = "SYSOP", .accessLevel = 100});
  harness::DoorSession call(board);
  int done = -1, refused = -1;
  call.Run([&] {
    done = board::WriteMessage(call.Call(), "1 /T=Sam Sysop");
    refused = board::WriteMessage(call.Call(), "6 /T=Sam Sysop");
  }, "Hello sysop\rLine one\rLine two\r/S\r");
  EXPECT_EQ(done, 1);
  EXPECT_EQ(refused, 0);
  EXPECT_NE(call.Screen().Dump().find("To: Sam Sysop"), std::string::npos) << call.Screen().Dump();
  EXPECT_NE(call.Screen().Dump().find("You may not write in this area."), std::string::npos);

  board::MessageBase base(board.Config());
  MessageHeader header{};
  ASSERT_TRUE(base.ReadMessage(header, 1, 0));
  EXPECT_EQ(std::string(header.from), "Demo Caller");
  EXPECT_EQ(std::string(header.to), "Sam Sysop");
  EXPECT_EQ(std::string(header.subject), "Hello sysop");
  EXPECT_FALSE(base.ReadNextMessage(header, 1));
  EXPECT_FALSE(base.ReadMessage(header, 6, 0));
  EXPECT_EQ(board.ReadFile("msgbase/area1.jdt"), "Line one\rLine two\r");
  EXPECT_FALSE(board.Exists("node1/msgedit.tmp"));
}

// A message the line editor cannot post is told to the caller, and its
// reason goes to the board's log.
TEST(MessageEditor, AMessageThatCannotBePostedIsLoggedWithItsReason) {
  harness::FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  std::filesystem::create_directories(board.NodeDir() + "msgedit.tmp");  // where its text would go
  harness::DoorSession call(board);
  int done = -1;
  call.Run([&] { done = board::WriteMessage(call.Call(), "1 /T=Sam Sysop"); }, "Hello sysop\rLine one\r/S\r");
  EXPECT_EQ(done, 0);
  EXPECT_NE(call.Screen().Dump().find("The message could not be posted."), std::string::npos);
  EXPECT_NE(board.ReadFile("board.log").find("message to area 1 not posted: " + board.NodeDir() +
                                             "msgedit.tmp: cannot be written: Is a directory"),
            std::string::npos)
      << board.ReadFile("board.log");
  EXPECT_EQ(board.MessageCount(1), 0u);
}

}  // namespace
