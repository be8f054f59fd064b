// "Download Qwk Reader": the chosen reader is sent through the protocol
// list, and counted only when it arrived.
#include <gtest/gtest.h>

#include <string>

#include "door/main_menu.h"
#include "tests/harness/door_session.h"
#include "tests/transfer/protocol_fixture.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

TEST(ReaderChoice, TheChosenReaderIsSentByTheCallersProtocol) {
  const struct {
    const char* command;
    int arrived;
  } cases[] = {{"/bin/true #", 1}, {"/bin/false #", 0}};
  for (const auto& c : cases) {
    FixtureBoard board;
    board.WriteFile("readers/OLX.ZIP", std::string(3000, 'r'));
    board.Ini("Reader4", board.Dir() + "readers/OLX.ZIP").Ini("Reader4Des", "The OLX reader");
    protocol_test::WriteProtocols(board, {{.command = c.command}});
    DoorSession call(board, {.ansi = false, .speed = 38400});
    call.Run([] { ReaderChoice(); }, "4z\r");

    const std::string printed = call.Printed();
    EXPECT_NE(printed.find("\x05 [\x03" "4\x05]\x06 The OLX reader\n"), std::string::npos);
    // The protocol got the reader's path in place of "#".
    std::string upperPath = board.Dir() + "READERS/OLX.ZIP";
    for (char& ch : upperPath) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::vector<std::string> runs = call.CallsOf("HostMenuFunction");
    ASSERT_EQ(runs.size(), 1u) << c.command;
    EXPECT_EQ(runs[0], std::string("7,*Q*N") + std::string(c.command, 0, std::string(c.command).size() - 1) +
                           upperPath);
    EXPECT_EQ(call.User().downloadCount, c.arrived) << c.command;
    EXPECT_EQ(call.User().downloadKb, c.arrived * 2) << c.command << ": 3000 bytes are 2 KB";
  }
}

TEST(ReaderChoice, DescriptionsAreShownHarmlessly) {
  FixtureBoard board;
  board.WriteFile("readers/OLX.ZIP", "r");
  board.Ini("Reader1", board.Dir() + "readers/OLX.ZIP").Ini("Reader1Des", "The\tOLX\x0creader\x01");
  DoorSession call(board, {.ansi = false, .speed = 38400});
  // Back at once: a tab in the description would have waited for Enter.
  EXPECT_EQ(call.Run([] { ReaderChoice(); }, "-"), board::EndReason::kReturned);
  EXPECT_NE(call.Printed().find("\x06 The.OLX.reader.\n"), std::string::npos) << call.Printed();
}

}  // namespace
