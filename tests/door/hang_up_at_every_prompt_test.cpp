// A caller who hangs up at any prompt the door shows: the call ends as a
// hang-up, the call-end handler standing at that moment runs once, and the
// call leaves no busy flag, no log lock and no open file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "board/msgbase/message_base.h"
#include "host/host.h"
#include "rep/busy_flag.h"
#include "tests/harness/door_session.h"
#include "tests/harness/other_node.h"
#include "tests/transfer/protocol_fixture.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

int boardHandlerRuns = 0;
int BoardCallEndHandler() { return ++boardHandlerRuns; }

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// What a board lacks or has in the way, for the prompts of errors.
enum class Variant { kFull, kNoId, kNoMessage, kNoTag, kFailingTransfer, kNoUploadPath, kNoReader,
                     kOtherNodeUploading, kNoAreaOpen };

// A board where every command has something to show: one area with a
// message, a packet Id, both extras asked for, a farewell, an upload
// directory, a reader and a protocol; less or more as the variant says.
void PrepareBoard(FixtureBoard& board, Variant variant) {
  if (variant != Variant::kNoId) board.Ini("Id", "MYBB").Ini("Serial", "41");
  board.Ini("End", "YES").Ini("NewFiles", "ASK").Ini("Bulletins", "ASK");
  if (variant != Variant::kNoUploadPath) board.Ini("UploadPath", board.Dir() + "upload/");
  board.Ini("Reader1", board.Dir() + "readers/DEMORDR.ZIP").Ini("Reader1Des", "Demo Reader");
  if (variant != Variant::kNoReader) board.WriteFile("readers/DEMORDR.ZIP", "PK reader");
  board.Area({.number = 1, .name = "General", .qwkTag = variant == Variant::kNoTag ? "" : "GENERAL",
              .accessLevel = static_cast<uint16_t>(variant == Variant::kNoAreaOpen ? 100 : 0)});
  if (variant != Variant::kNoMessage) board.Message(1, {.text = "News of the day\r\n"});
  protocol_test::WriteProtocols(
      board, {{.command = variant == Variant::kFailingTransfer ? "/bin/false #" : "/bin/true #"}});
}

enum Caller { kRemote, kRemotePlain, kLocalPlain };

CallOptions OptionsOf(Caller caller) {
  return CallOptions{.ansi = caller == kRemote, .speed = caller == kLocalPlain ? 0u : 38400u,
                     .callEndHandler = &BoardCallEndHandler};
}

struct Prompt {
  const char* where;
  const char* keys;          // the caller's keys; the line drops after the last
  const char* shown;         // a text of the prompt the call ends at
  Caller caller = kRemote;
  bool doorHandler = false;  // the door's own call-end handler stands there
  Variant variant = Variant::kFull;
};

// Keys that lead to the menu (the intro, then the summary), and to the
// menu with every area switched on.
#define MENU "\r\r"
#define ALL_ON MENU "BO\r"

const Prompt kPrompts[] = {
    {"the intro", "", "Compiled on"},
    {"the summary", "\r", "No areas selected"},
    {"the summary, plain", "\r", "No areas selected", kRemotePlain},
    {"the main menu", MENU, "Please make your choice"},
    {"the main menu, plain", MENU, "[-] Back", kRemotePlain},
    {"the area selection", MENU "S", "General"},
    {"the board's area selection, plain", MENU "S", "General", kRemotePlain},
    {"all boards on or off", MENU "B", "All Boards [O]n / of[F] ?"},
    {"the summary after all on", MENU "BO", "1 area selected"},
    {"the limit of messages", MENU "L", "Limit Msgs"},
    {"the limit of messages, plain", MENU "L", "New Limit of Messages ? ", kRemotePlain},
    {"the limit per area, plain", MENU "A", "New Limit of Messages/Area ? ", kRemotePlain},
    {"the pointer editor", MENU "E", "General"},
    {"the pointer editor's choice", MENU "E\r", "General"},
    {"the pointer editor, plain", MENU "E", "Only for ANSI mode !", kRemotePlain},
    {"no area selected for a packet", MENU "D", "Sorry, you didn't select any boards !"},
    {"no area open for a packet", MENU "D", "Sorry, you may read no area !", kRemote, false,
     Variant::kNoAreaOpen},
    {"no packet Id", MENU "D", "Qwk Identification Prefix not found !", kRemote, false, Variant::kNoId},
    {"no new message", ALL_ON "D", "No msgs found !", kRemote, false, Variant::kNoMessage},
    {"an area without a tag", ALL_ON "D", "Please inform sysop, post message ?",
     kRemote, false, Variant::kNoTag},
    {"the board's message editor", ALL_ON "D\r", "Please inform sysop", kRemote, false, Variant::kNoTag},
    {"the new-files question", ALL_ON "D", "Include NewFiles-List ?"},
    {"the bulletins question", ALL_ON "Dy", "Include Bulletins ?"},
    {"the packet's protocol menu", ALL_ON "Dyy", " Download :", kRemote, true},
    {"after the packet arrived", ALL_ON "DyyZ", "Modifying LastReadPointers"},
    {"after a packet that did not arrive", ALL_ON "DyyZ", "nothing sent", kRemote, true,
     Variant::kFailingTransfer},
    {"the local packet question", ALL_ON "Dyy", "LOCAL : Modify LastReadPointers ?",
     kLocalPlain},
    {"the upload's first words", MENU "U", "Please upload your", kRemote, true},
    {"nothing uploaded", MENU "U\r", "Nothing uploaded !"},
    {"no area open for an upload", MENU "U", "Sorry, you may read no area, so no reply can be posted !",
     kRemote, false, Variant::kNoAreaOpen},
    {"the local upload", MENU "U", "LOCAL : Shell and copy", kLocalPlain, true},
    {"no reply packet", MENU "U\r", "Found in Upload Path !", kLocalPlain},
    {"another node uploading", MENU "U", "Other node is uploading mail right now",
     kRemote, false, Variant::kOtherNodeUploading},
    {"no upload path", MENU "U", "Please check MAILER.INI", kRemote, false, Variant::kNoUploadPath},
    {"the reader choice", MENU "O", "Your Favorite Reader"},
    {"the reader's protocol menu", MENU "O1", " Download :"},
    {"the local reader", MENU "O1Z", "LOCAL : Press", kLocalPlain},
    {"a reader that is missing", MENU "O1Z", "File not found !", kRemote, false, Variant::kNoReader},
    {"the activity viewer", MENU "V", "View Velquin Logfile"},
    {"the site info", MENU "I", "Press \x03[Enter]\x07 to continue."},
    {"after paging the sysop", MENU "Y", "Paging the sysop"},
    // Enter, Enter, Back, and the line drops while the farewell (a text
    // with a tab) waits for Enter.
    {"the farewell", MENU "-", "Thank you for using Velquin !"},
    {"the farewell, plain", MENU "-", "Thank you for using Velquin !", kRemotePlain},
};

TEST(HangUp, AtEveryPromptTheCallEndsCleanly) {
  for (const Prompt& prompt : kPrompts) {
    SCOPED_TRACE(prompt.where);
    FixtureBoard board;
    PrepareBoard(board, prompt.variant);
    int descriptorsBefore = OpenDescriptors();
    std::unique_ptr<harness::OtherNode> otherNode;  // in the middle of its reply run
    if (prompt.variant == Variant::kOtherNodeUploading)
      otherNode = std::make_unique<harness::OtherNode>(board, 2, [] { (new BusyFlag)->Take(); });
    boardHandlerRuns = 0;
    {
      DoorSession call(board, OptionsOf(prompt.caller));
      EXPECT_EQ(call.RunEntry(prompt.keys), board::EndReason::kHangUp);
      std::string seen = call.Printed() + call.Screen().Raw();
      EXPECT_NE(seen.find(prompt.shown), std::string::npos) << call.Screen().Dump();
      EXPECT_EQ(boardHandlerRuns, prompt.doorHandler ? 0 : 1);
    }
    EXPECT_EQ(board.Exists("system/VELQUIN.BSY"), otherNode != nullptr);
    EXPECT_FALSE(board.Exists("module/LOG.$$$"));
    otherNode.reset();
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  }
}

// The door's own handler during a transfer commits only a packet that
// arrived; at the protocol menu nothing had arrived yet.
TEST(HangUp, AtThePacketsProtocolMenuNothingIsCommitted) {
  FixtureBoard board;
  PrepareBoard(board, Variant::kFull);
  DoorSession call(board, CallOptions{.speed = 38400});
  EXPECT_EQ(call.RunEntry(ALL_ON "Dyy"), board::EndReason::kHangUp);
  board::MessageBase base(board.Config());
  EXPECT_EQ(base.GetLastRead(1, 1, "Demo Caller"), 0u);
  EXPECT_EQ(board.ReadFile("module/VELQUIN.DAT").size(), 88u) << "only the call's start";
}

}  // namespace
