// "Site Info" and the start-up probe for resident viruses, with the DOS and
// interrupt answers the test gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/build_stamp.h"
#include "door/environment_report.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

// Registers not named stay zero, so a case states just what it depends on.
constexpr DosRegisters Answer(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
  return DosRegisters{ax, bx, cx, 0, 0, 0};
}

// The literals are split after \x07 because a hex escape takes in every hex digit that follows,
// and the C of "Compiled" is one. Date and time come from the build stamp, so the text stays right
// in each build. With an empty environment the three blanks and the line ends still stand.
std::string ReportTail(const std::string& environment) {
  return std::string("\n\n\n\n\x07" "Compiled on \x02") + BuildDate() + " \x07\xc4\xc4 \x02" +
         BuildTime() + "   " + environment + "\n\n\n" + "\x07Press \x03[Enter]\x07 to continue. \t";
}

// The sizes are compared first, since the unsigned subtraction would wrap round for a text shorter
// than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(EnvironmentReport, ShowsVersionBuildAndTheEnvironmentFound) {
  // The version is read from BX, high byte before the point and low byte after it in decimal:
  // 0x020A shows as 2.10, 0x0301 as 3.1. AX decides presence: 0x00FF for DESQview, or 0x160A
  // handed back unchanged for Windows, shows nothing even though BX holds a version. CX picks the
  // mode word, 2 or 3; with 4 the text ends without a word or a closing bracket.
  const struct {
    const char* what;
    bool desqview;
    DosRegisters desqviewAnswer;
    bool windows;
    DosRegisters windowsAnswer;
    const char* shown;
  } cases[] = {
      {"neither", false, {}, false, {}, ""},
      {"DESQview", true, Answer(0x020A, 0x020A), false, {},
       "\x04[\x06Running under DESQview 2.10\x04]"},
      {"DESQview absent", true, Answer(0x00FF, 0x020A), false, {}, ""},
      {"Windows standard", false, {}, true, Answer(0, 0x0301, 2),
       "\x06[Running under Windows 3.1 Standard]"},
      {"Windows enhanced", false, {}, true, Answer(0, 0x030A, 3),
       "\x06[Running under Windows 3.10 Enhanced]"},
      {"Windows other mode", false, {}, true, Answer(0, 0x0400, 4),
       "\x06[Running under Windows 4.0 "},
      {"Windows absent", false, {}, true, Answer(0x160A, 0x0400, 3), ""},
      {"both", true, Answer(0x0200, 0x0200), true, Answer(0, 0x0301, 3),
       "\x04[\x06Running under DESQview 2.0\x04]\x06[Running under Windows 3.1 Enhanced]"},
  };
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board);
    if (c.desqview) call.Dos().dosAnswers[0x2B01] = c.desqviewAnswer;
    if (c.windows) call.Dos().interrupt2fAnswers[0x160A] = c.windowsAnswer;
    int result = -1;
    // The Enter answers the report's last prompt; without it the call would end as a hang-up and
    // result would stay -1.
    call.Run([&] { result = EnvironmentReport(); }, "\r");
    EXPECT_EQ(result, 0) << c.what;
    const std::string printed = call.Printed();
    EXPECT_TRUE(EndsWith(printed, ReportTail(c.shown))) << c.what << "\n" << printed;
    EXPECT_NE(printed.find("\n\x07                                Velquin v0.9\xe1\n"),
              std::string::npos) << c.what;
  }
}

TEST(EnvironmentReport, AsksWithThePublishedRegisters) {
  FixtureBoard board;
  DoorSession call(board);
  call.Run([] { EnvironmentReport(); }, "\r");
  // AX, BX, CX, DX as sent: "set date" with the letters DESQ; multiplex 160Ah.
  EXPECT_EQ(call.CallsOf("DosCall"), std::vector<std::string>{"11009,0,17477,21329"});
  // The trace is in decimal: 47 is interrupt 0x2F and 5642 is AX 0x160A.
  EXPECT_EQ(call.CallsOf("Interrupt"), std::vector<std::string>{"47,5642"});
}

TEST(MemoryVirusCheck, EachVirusOfTheTableIsNamed) {
  const struct {
    uint16_t axSent;
    uint16_t axReturned;
    const char* name;
  } cases[] = {
      {0x4243, 0x1234, "Shake"},
      {0x4243, 0x5678, "Invader"},
      {0x4B04, 0x044B, "699/Thirteen Minutes"},
      {0x4B87, 0x6663, "Shirley"},
      {0x4B95, 0x1973, "Zherkov-1882"},
  };
  // Two viruses share the probe 0x4243 and differ in the AX they return, so the name has to follow
  // from the pair, not from the probe alone.
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board);
    call.Dos().dosAnswers[c.axSent] = Answer(c.axReturned);
    int result = -1;
    call.Run([&] { result = MemoryVirusCheck(); });
    EXPECT_EQ(result, 1) << c.name;
    EXPECT_EQ(call.Printed(), std::string("\n\n\x13 *\x11 VIRUS DETECTED :\x07 ") + c.name + "\n\n");
  }
}

TEST(MemoryVirusCheck, ProbesInOrderAndFindsNothingOnARejectingDos) {
  FixtureBoard board;
  DoorSession call(board);
  // Another answer to a probe than the virus's is no find either.
  call.Dos().dosAnswers[0x4B87] = Answer(0x1973);
  int result = -1;
  call.Run([&] { result = MemoryVirusCheck(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(call.Printed(), "");
  // 16963 is 0x4243, sent twice because two viruses answer to it; 19204, 19335 and 19349 are
  // 0x4B04, 0x4B87 and 0x4B95. The 0x1973 given to 0x4B87 would be a find for 0x4B95 only.
  EXPECT_EQ(call.CallsOf("DosCall"),
            (std::vector<std::string>{"16963,0,0,0", "16963,0,0,0", "19204,0,0,0",
                                      "19335,0,0,0", "19349,0,0,0"}));
}

TEST(MemoryVirusCheck, FirstMatchStopsTheCheck) {
  FixtureBoard board;
  DoorSession call(board);
  call.Dos().dosAnswers[0x4B04] = Answer(0x044B);
  call.Dos().dosAnswers[0x4B87] = Answer(0x6663);
  call.Run([] { MemoryVirusCheck(); });
  // Two probes with 0x4243 and the one with 0x4B04 make three; the answer prepared for 0x4B87 must
  // never be asked for.
  EXPECT_EQ(call.CallsOf("DosCall").size(), 3u);
  EXPECT_EQ(call.Printed().find("Shirley"), std::string::npos);
}

}  // namespace
