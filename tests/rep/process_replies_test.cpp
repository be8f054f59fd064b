// "Upload Mail" as a whole: the busy flag, the upload directory, each
// archive kind unpacked by the real programs, and every way the command
// can end, with what it shows and what it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "areas/area_filter.h"
#include "board/msgbase/message_base.h"
#include "host/host.h"
#include "logs/activity_log.h"
#include "rep/busy_flag.h"
#include "rep/check_duplicate.h"
#include "rep/process_replies.h"
#include "tests/harness/door_session.h"
#include "tests/harness/other_node.h"
#include "tests/qwk/packet_support.h"
#include "tests/rep/reply_packet.h"

namespace {

namespace fs = std::filesystem;
using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;
using harness::Script;
using reptest::Lines;
using reptest::Reply;
using reptest::ReplyFile;

// The order matters: Packet uses the value as an index into kArchivers, so kZip (0) picks zip,
// kArj (1) picks arj and kLzh (2) picks lha. A new kind needs an entry at the same place in both
// lists.
enum class Kind { kZip, kArj, kLzh };

// Packets the sysop "copies" into the upload directory while the door
// waits for Enter after its LOCAL prompt: the first key the board reads
// brings them in, as a sysop's shell would.
std::vector<std::pair<std::string, std::string>> packetsToCopy;

// Run installs this as the key handler, so it is called while the command waits for input.
// Clearing the list makes later keys copy nothing. The list is global and outlives a fixture, so a
// test that queues packets must also let the board read a key, or its packets would turn up in the
// next test's run.
int CopyPacketsOnFirstKey(uint16_t) {
  // Without overwrite_existing, copy_file throws when the destination is already there, as it
  // could be when a second run brings DEMO.REP again.
  for (const auto& [from, to] : packetsToCopy) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  packetsToCopy.clear();
  return 0;  // the key itself goes on to the door
}

// Plays the call-end handler that was in place before the command began. The tests compare its
// address afterwards to see that it is the installed one again.
int EarlierCallEnd() { return 1; }

// The setting for most tests: a board with two areas, an upload path in its INI file and a staging
// directory. Packet builds an archive in the staging directory and only queues the copy; Run
// starts the command, during which the queued copies are made. Packets must therefore be queued
// before Run.
struct UploadBoard {
  FixtureBoard board;
  std::string upload;
  UploadBoard() {
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    // An ordinary area until a test spoils its message file. Replies reach it with .conference =
    // 7, while those that name no conference go to area 1.
    board.Area({.number = 7, .name = "Broken", .qwkTag = "BROKEN"});
    // The final slash is needed, because packet names are appended to this string directly and the
    // expected command lines are built from it too.
    upload = board.Dir() + "upload/";
    board.Ini("UploadPath", upload);
    fs::create_directories(board.Dir() + "stage");
  }

  // Builds a packet with the real archiver from a reply file named msgName
  // (and, when given, a TODOOR.EXT of those bytes).
  void Packet(Kind kind, const std::string& packetName, const std::string& msgName,
              const std::string& replyBytes, const std::string& areaChanges = "") {
    board.WriteFile("stage/" + msgName, replyBytes);
    // The single quotes keep the shell from expanding names such as $HOME&(X). A name that itself
    // holds a single quote cannot be passed to this method.
    std::string files = "'" + msgName + "'";
    if (!areaChanges.empty()) {
      board.WriteFile("stage/TODOOR.EXT", areaChanges);
      files += " TODOOR.EXT";
    }
    static const char* kArchivers[] = {"zip -j -q", "arj a -e", "lha a"};
    // The old archive is deleted first because these archivers add to an existing file, which
    // would carry members of an earlier packet of that name into the new one. The steps are
    // chained with && so that a failure in one of them gives a nonzero status for the check below,
    // since their output is thrown away.
    std::string run = "cd '" + board.Dir() + "stage' && rm -f '" + packetName + "' && " +
                      kArchivers[static_cast<int>(kind)] + " '" + packetName + "' " + files +
                      " >/dev/null 2>&1 && rm -f TODOOR.EXT";
    // A failed ASSERT leaves just this method, not the test that called it: the packet is then not
    // queued, and the test goes on and fails in its later checks as well.
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    packetsToCopy.emplace_back(board.Dir() + "stage/" + packetName, upload + packetName);
  }

  // Runs the command on a local call whose sysop copies the packets in.
  board::EndReason Run(DoorSession& call, Script script) {
    // In the usual script "\r\r" the first Enter answers the upload prompt and brings in the
    // packets, and the second answers "Press [Enter] to continue". A script that runs out while
    // the command still waits ends the call as a hang-up. The handlers go in before
    // ProcessReplies, so that EarlierCallEnd is what the command finds and has to leave behind.
    return call.Run(
        [] {
          HostInstallHandler(kHandlerKey, reinterpret_cast<void*>(&CopyPacketsOnFirstKey), nullptr);
          HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&EarlierCallEnd), nullptr);
          ProcessReplies();
        },
        std::move(script));
  }
};

// Every file under the board directory with its bytes.
std::map<std::string, std::string> Snapshot(const FixtureBoard& board) {
  // Keyed by relative path and sorted, so two snapshots compare equal whatever order the directory
  // is walked in. Directories themselves are not recorded, so a newly made empty one goes
  // unnoticed.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(board.Dir()))
    if (entry.is_regular_file()) {
      std::string relative = fs::relative(entry.path(), board.Dir()).string();
      files[relative] = board.ReadFile(relative);
    }
  return files;
}

// A plain substring search, so the control bytes in the searched texts must match exactly, as must
// blanks and line ends.
bool Shows(DoorSession& call, const std::string& text) {
  return call.Printed().find(text) != std::string::npos;
}

// Letting go of the upload has two parts, and both must hold: the flag file is gone, so another
// node can upload, and the call-end handler is the one from before the command.
void ExpectLockReleased(UploadBoard& fixture, DoorSession& call) {
  EXPECT_FALSE(fixture.board.Exists("system/VELQUIN.BSY"));
  EXPECT_EQ(call.Call().callEndHandler.routine, reinterpret_cast<void*>(&EarlierCallEnd));
}

// Each packet carries its own text, so three messages in area 1 prove that each archive was really
// unpacked and not just identified.
TEST(ProcessReplies, EachArchiveKindIsToldAndUnpackedByItsProgram) {
  UploadBoard fixture;
  fixture.Packet(Kind::kZip, "ZIPPED.REP", "ZIPPED.MSG", ReplyFile({{.text = Lines({"zip text"})}}));
  fixture.Packet(Kind::kArj, "ARJED.REP", "ARJED.MSG", ReplyFile({{.text = Lines({"arj text"})}}));
  fixture.Packet(Kind::kLzh, "LZHED.REP", "LZHED.MSG", ReplyFile({{.text = Lines({"lzh text"})}}));
  DoorSession call(fixture.board);
  EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
  EXPECT_TRUE(Shows(call, "Identifying ZIPPED.REP ... \x03<ZIP>")) << call.Printed();
  EXPECT_TRUE(Shows(call, "Identifying ARJED.REP ... \x03<ARJ>"));
  EXPECT_TRUE(Shows(call, "Identifying LZHED.REP ... \x03<LZH>"));
  EXPECT_TRUE(Shows(call, "\x07Opening     ZIPPED.MSG ... \x03<OK>\x07\n"));
  EXPECT_EQ(fixture.board.MessageCount(1), 3u);
  std::vector<std::string> runs = call.CallsOf("HostMenuFunction");
  const std::string up = fixture.upload;
  // The whole string has to match, so switches, blanks and paths are all fixed by this check.
  // Searching the list, rather than comparing positions, leaves open in which order the packets
  // are handled.
  EXPECT_NE(std::find(runs.begin(), runs.end(),
                      "7,*N*Q*C /c PKUNZIP.EXE -o " + up + "ZIPPED.REP " + up + "*.*"),
            runs.end());
  EXPECT_NE(std::find(runs.begin(), runs.end(),
                      "7,*N*Q*X*C /c ARJ.EXE E -u " + up + "ARJED.REP " + up + "*.*"),
            runs.end());
  EXPECT_NE(std::find(runs.begin(), runs.end(),
                      "7,*N*Q*C /c LHA.EXE E " + up + "LZHED.REP " + up + "*.*"),
            runs.end());
  EXPECT_TRUE(Shows(call, "\n\n\x07Press \x03[Enter]\x07 to continue. \t"));
  ExpectLockReleased(fixture, call);
}

// Covers two case rules in one run: a packet and reply file with lower-case names are found, and
// "yes" counts for Cut as "YES" would. With Cut on, the text ends before the tear line, so "Kept",
// "--- Reader", "tagline" is stored as "Kept\r\n".
TEST(ProcessReplies, LowerCaseNamesAndTheCutSettingInLowerCase) {
  UploadBoard fixture;
  fixture.board.Ini("Cut", "yes");
  fixture.Packet(Kind::kZip, "demo.rep", "demo.msg",
                 ReplyFile({{.text = Lines({"Kept", "--- Reader", "tagline"})}}));
  DoorSession call(fixture.board);
  fixture.Run(call, "\r\r");
  ASSERT_EQ(fixture.board.MessageCount(1), 1u) << call.Printed();
  board::MessageBase base(fixture.board.Config());
  MessageHeader header{};
  ASSERT_TRUE(base.ReadMessage(header, 1, 0));
  char text[256];
  // One byte less than the buffer is offered, which leaves room for the terminator that
  // EXPECT_STREQ relies on.
  base.MessageText(header, text, sizeof text - 1);
  EXPECT_STREQ(text, "Kept\r\n");
}

// The duplicate record spans the packets of one run: whichever packet is handled first gets its
// reply posted, and the same reply in the other is turned away.
TEST(ProcessReplies, ARepeatAcrossTwoPacketsIsPostedOnce) {
  UploadBoard fixture;
  std::string same = ReplyFile({{.to = "BOB", .text = Lines({"Posted twice by mistake"})}});
  fixture.Packet(Kind::kZip, "FIRST.REP", "FIRST.MSG", same);
  fixture.Packet(Kind::kZip, "SECOND.REP", "SECOND.MSG", same);
  DoorSession call(fixture.board);
  fixture.Run(call, "\r\r");
  EXPECT_EQ(fixture.board.MessageCount(1), 1u);
  EXPECT_TRUE(Shows(call, "Dupe or Null Message !"));
}

TEST(ProcessReplies, EachRunStartsWithACleanUploadDirectoryAndDuplicateRecord) {
  UploadBoard fixture;
  std::string reply = ReplyFile({{.to = "BOB", .text = Lines({"Said again next time"})}});
  fixture.Packet(Kind::kZip, "DEMO.REP", "DEMO.MSG", reply);
  DoorSession call(fixture.board);
  fixture.Run(call, "\r\r");
  ASSERT_EQ(fixture.board.MessageCount(1), 1u);
  EXPECT_FALSE(fixture.board.Exists("module/CR1.$$$")) << "the run's duplicate record goes with it";
  // Left from before: a duplicate record of this very text (as a run that
  // was killed leaves it), another packet, a reply file and an unrelated file.
  const std::string text = "Said again next time\r\n";
  // The forged record must match what a run would write for this text, so the check value is taken
  // over the stored form, with its CR LF.
  DupeCheckValue check;
  check.Add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::string record;
  // An entry is eight bytes, the check value and then the length, each with its low byte first: a
  // field of 0x01020304 is written as 04 03 02 01.
  for (uint32_t field : {check.Value(), check.Length()})
    for (int i = 0; i < 4; ++i) record += static_cast<char>(field >> (8 * i));
  fixture.board.WriteFile("module/CR1.$$$", record);
  // The cleaning goes by kind of file: packets and reply files left over must go, or they would be
  // taken for part of this upload, while a file of another kind has to survive.
  fixture.board.WriteFile("upload/OLD.REP", "stale");
  fixture.board.WriteFile("upload/OLD.MSG", "stale");
  fixture.board.WriteFile("upload/NOTES.TXT", "kept");
  fixture.Packet(Kind::kZip, "DEMO.REP", "DEMO.MSG", reply);
  fixture.Run(call, "\r\r");
  // This run's duplicate record starts empty, so the reply reaches the board,
  // which knows it as posted before.
  EXPECT_FALSE(Shows(call, "Dupe or Null Message !")) << call.Printed();
  // Two separate checks are told apart here. The run's own duplicate record would answer "Dupe or
  // Null Message !", the board's memory of posted replies answers with message and area number.
  // Seeing the second without the first proves that the forged record was discarded before use.
  EXPECT_TRUE(Shows(call, "Already Posted as Message 1 in Area 1 !")) << call.Printed();
  EXPECT_EQ(fixture.board.MessageCount(1), 1u);
  EXPECT_FALSE(fixture.board.Exists("upload/OLD.REP"));
  EXPECT_FALSE(fixture.board.Exists("upload/OLD.MSG"));
  EXPECT_TRUE(fixture.board.Exists("upload/NOTES.TXT"));
  EXPECT_FALSE(Shows(call, "Identifying OLD.REP"));
}

// Activity records of a posted reply.
size_t RepliesLogged(const FixtureBoard& board) {
  std::vector<ActivityRecord> log = board.ActivityLog();
  // The count covers the board's whole log, across calls and callers, so a test with several runs
  // must expect the sum of them.
  auto isReply = [](const ActivityRecord& record) { return record.kind == kActivityReply; };
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), isReply));
}

// The first call posts three replies. The second brings the same three and a new one, so just one
// more is posted: area 1 goes from 2 to 3 messages, area 7 stays at 1, and the log holds 3 + 1 = 4
// replies.
TEST(ProcessReplies, TheSameRepUploadedAgainPostsNothingTwice) {
  UploadBoard fixture;
  const std::vector<Reply> replies = {{.to = "BOB", .text = Lines({"First"})},
                                      {.to = "ALICE", .text = Lines({"Second"})},
                                      {.to = "BOB", .conference = 7, .text = Lines({"Third"})}};
  fixture.Packet(Kind::kZip, "DEMO.REP", "DEMO.MSG", ReplyFile(replies));
  {
    // The inner block ends the first session before the next begins, so the second upload is a new
    // call, with its own count of posted messages.
    DoorSession call(fixture.board);
    fixture.Run(call, "\r\r");
    EXPECT_EQ(call.User().messagesPosted, 3);
  }
  // A later call brings the same packet, and one new reply with it.
  std::vector<Reply> again = replies;
  again.push_back({.to = "CAROL", .text = Lines({"Fourth"})});
  fixture.Packet(Kind::kZip, "DEMO.REP", "DEMO.MSG", ReplyFile(again));
  DoorSession call(fixture.board);
  fixture.Run(call, "\r\r");
  EXPECT_EQ(fixture.board.MessageCount(1), 3u);
  EXPECT_EQ(fixture.board.MessageCount(7), 1u);
  EXPECT_EQ(call.User().messagesPosted, 1);
  EXPECT_EQ(RepliesLogged(fixture.board), 4u);
  // Message number and area of the three known replies: "First" and "Second" are messages 1 and 2
  // of area 1, "Third" is message 1 of area 7. The first element spells out std::pair because the
  // braced ones after it take their type from it.
  for (auto [number, area] : {std::pair{1, 1}, {2, 1}, {1, 7}}) {
    std::string line = "\n\x11 *\x07 Already Posted as Message " + std::to_string(number) +
                       " in Area " + std::to_string(area) + " !     \x04{\x02unposted\x04}";
    EXPECT_TRUE(Shows(call, line)) << line << "\n" << call.Printed();
  }
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "Ca" of Carol would become part of \x03. The same goes for names or numbers beginning with A
  // to F or a digit elsewhere in these tests.
  EXPECT_TRUE(Shows(call, "Message to \x03" "Carol"));
  EXPECT_FALSE(Shows(call, "Message to \x03" "Bob")) << call.Printed();
}

// Whether a reply was posted before is judged per caller: the same text from user 2 is no repeat
// of user 1's, so both count one posted message and area 1 ends with two.
TEST(ProcessReplies, TwoCallersPostingTheSameRepliesBothHaveThemPosted) {
  UploadBoard fixture;
  const std::string reply = ReplyFile({{.to = "ALL", .text = Lines({"Me too"})}});
  for (auto [number, name] : {std::pair<uint16_t, const char*>{1, "Demo Caller"}, {2, "Jane Caller"}}) {
    // Queued anew for each caller, since the first key of a run empties the list.
    fixture.Packet(Kind::kZip, "DEMO.REP", "DEMO.MSG", reply);
    DoorSession call(fixture.board, CallOptions{.userName = name, .userNumber = number});
    fixture.Run(call, "\r\r");
    EXPECT_EQ(call.User().messagesPosted, 1) << name;
  }
  EXPECT_EQ(fixture.board.MessageCount(1), 2u);
}

TEST(ProcessReplies, AnotherNodesFlagStopsItWithNoFileChangedButTheLog) {
  UploadBoard fixture;
  fixture.board.Config();
  // The BusyFlag is allocated and never deleted, so no destructor runs when the lambda returns and
  // the other node goes on holding the flag during this node's attempt.
  harness::OtherNode node2(fixture.board, 2, [] { (new BusyFlag)->Take(); });
  // This packet and the duplicate record below are just what a run clears away at its start. Here
  // they belong to the node that holds the flag, so a refused run must leave both alone; the flag
  // has to be checked before the cleaning.
  fixture.board.WriteFile("upload/WAITING.REP", "the other node's packet");
  fixture.board.WriteFile("module/CR1.$$$", "12345678");
  std::map<std::string, std::string> before = Snapshot(fixture.board);
  DoorSession call(fixture.board);
  // One Enter is enough, as the refusal comes before the upload prompt and leaves only the final
  // wait.
  EXPECT_EQ(fixture.Run(call, "\r"), board::EndReason::kReturned);
  EXPECT_TRUE(Shows(call, "\x11 * \x07Other node is uploading mail right now, please wait !\n\n"
                          "\x07Press \x03[Enter]\x07 to continue. \t"));
  std::map<std::string, std::string> after = Snapshot(fixture.board);
  EXPECT_NE(after["board.log"].find("Upload Mail refused"), std::string::npos);
  // The log is the one file allowed to change, so its entry is made equal before comparing. If
  // there was no log before, operator[] adds an empty entry to the first map, and both maps still
  // hold the same keys.
  after["board.log"] = before["board.log"];
  EXPECT_EQ(after, before);
  EXPECT_TRUE(call.CallsOf("FileDelete").empty());
}

// Replies go only into areas the caller may read (a netmail area is none):
// one who may read none is told so before anything is received.
TEST(ProcessReplies, ACallerWhoMayReadNoAreaIsToldSoBeforeTheUpload) {
  FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL", .accessLevel = 20});
  board.Area({.number = 2, .name = "Netmail", .qwkTag = "NETMAIL", .netmail = true});
  board.Ini("UploadPath", board.Dir() + "upload/");
  // Area 1 asks for level 20. At level 10 only the netmail area is left, which does not count, so
  // the caller is refused; at 20 the upload prompt comes. Each check below is written as an
  // equality with the level, so it tests both outcomes: the text must appear for one level and be
  // absent for the other.
  for (uint16_t level : {10, 20}) {
    DoorSession call(board, CallOptions{.speed = 38400, .accessLevel = level});
    call.Run([] { ProcessReplies(); }, "\r\r");
    const bool told = Shows(call, "\x11 * \x07Sorry, you may read no area, so no reply can be posted !\n\n"
                                  "\x07Press \x03[Enter]\x07 to continue. \t");
    EXPECT_EQ(told, level == 10) << level << call.Printed();
    EXPECT_EQ(Shows(call, "Please upload your"), level == 20) << level;
    EXPECT_EQ(call.CallsOf("HostMenuFunction").empty(), level == 10) << level;
    EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
  }
}

TEST(ProcessReplies, MissingUploadPathStopsAndReleasesTheFlag) {
  FixtureBoard board;
  board.Area({.number = 1});
  // Leaves the board with an INI file that has a setting but no UploadPath. UploadBoard cannot be
  // used here, because its constructor sets that path.
  board.WriteFile("module/VELQUIN.INI", "Cut=YES\r\n");
  DoorSession call(board);
  call.Run(
      [] {
        HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&EarlierCallEnd), nullptr);
        ProcessReplies();
      },
      "\r");
  EXPECT_NE(call.Printed().find("\n\n\x11 * ERROR \x07: Please check MAILER.INI\n\n"
                                "\x07Press \x03[Enter]\x07 to continue. \t"),
            std::string::npos);
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
  EXPECT_EQ(call.Call().callEndHandler.routine, reinterpret_cast<void*>(&EarlierCallEnd));
}

TEST(ProcessReplies, ARemoteUploadThatCountsNothingEndsTheCommand) {
  UploadBoard fixture;
  fixture.board.WriteFile("upload/OLD.REP", "stale");
  // A speed makes this a remote call, which gets the "Please upload" prompt and the host's
  // transfer function in place of the LOCAL prompt. Nothing is queued, so the transfer brings no
  // file.
  DoorSession call(fixture.board, CallOptions{.speed = 38400});
  fixture.Run(call, "\r\r");
  EXPECT_TRUE(Shows(call, "Please upload your \x03*\x07.REP file(s) now !"));
  EXPECT_EQ(call.CallsOf("HostMenuFunction").front(), "33," + fixture.upload);
  EXPECT_TRUE(Shows(call, "\x11 * \x07Nothing uploaded !\n\n\x07Press \x03[Enter]\x07 to continue. \t"));
  EXPECT_FALSE(Shows(call, "Identifying"));
  // The old packet must be cleared before the upload is counted; otherwise it would be taken for
  // something the caller had sent.
  EXPECT_FALSE(fixture.board.Exists("upload/OLD.REP"));
  ExpectLockReleased(fixture, call);
}

TEST(ProcessReplies, NoPacketInTheUploadDirectory) {
  UploadBoard fixture;
  DoorSession call(fixture.board);
  fixture.Run(call, "\r\r");
  EXPECT_TRUE(Shows(call, "\n\x07 * LOCAL : Shell and copy your \x03*\x07.REP file(s) into " +
                              fixture.upload + " !"));
  EXPECT_TRUE(Shows(call, "\x07\n * No \x03*\x07.REP Found in Upload Path !\n\n"
                          "\x07Press \x03[Enter]\x07 to continue. \t"));
  ExpectLockReleased(fixture, call);
}

// A packet whose reply file is not under the packet's own name ends the
// command with both names, on the screen and in the board's log.
TEST(ProcessReplies, APacketWithoutItsReplyFileEndsInErrorWithTheNamesItHolds) {
  // The expected reply file name is the packet's stem with ".MSG". The opening line keeps the stem
  // as it was given, while the reason puts it in capitals: for reply.rep the screen shows
  // "reply.MSG" and then "not REPLY.MSG".
  struct Case {
    std::string packet, held;  // held: the reply file inside; empty: no archive at all
    std::string opening, why;
  };
  const Case cases[] = {
      {"reply.rep", "HARB5.MSG", "reply.MSG", "reply.rep holds HARB5.MSG, not REPLY.MSG"},
      {"ABC.REP", "xyz.msg", "ABC.MSG", "ABC.REP holds xyz.msg, not ABC.MSG"},
      {"NONE.REP", "", "NONE.MSG", "NONE.REP holds no NONE.MSG"},
  };
  for (const Case& c : cases) {
    UploadBoard fixture;
    if (c.held.empty()) {
      // Plain text under a packet's name: no archiver can unpack it, so there is no reply file to
      // name and the reason says "holds no".
      fixture.board.WriteFile("stage/" + c.packet, "no archive at all");
      packetsToCopy.emplace_back(fixture.board.Dir() + "stage/" + c.packet, fixture.upload + c.packet);
    } else {
      fixture.Packet(Kind::kZip, c.packet, c.held, ReplyFile({{.text = Lines({"lost"})}}));
    }
    // A packet found after it stays unhandled.
    fixture.Packet(Kind::kZip, "zzz.rep", "zzz.msg", ReplyFile({{.text = Lines({"later"})}}));
    DoorSession call(fixture.board);
    EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
    EXPECT_TRUE(Shows(call, "\x07Opening     " + c.opening + " ... \x11 * ERROR \x07: " + c.why +
                                "\n\n\x07Press \x03[Enter]\x07 to continue. \t"))
        << call.Printed();
    EXPECT_NE(fixture.board.ReadFile("board.log").find("Upload Mail: " + c.why + "; its replies are not posted"),
              std::string::npos)
        << fixture.board.ReadFile("board.log");
    // An error in one packet ends the whole command, unlike a packet for another board, which is
    // passed over.
    EXPECT_FALSE(Shows(call, "Identifying zzz.rep"));
    EXPECT_EQ(fixture.board.MessageCount(1), 0u);
    ExpectLockReleased(fixture, call);
  }
}

TEST(ProcessReplies, AFailedPostEndsTheCommandWithEarlierMessagesKept) {
  UploadBoard fixture;
  // A directory takes the place of area 7's message file. It cannot be opened for writing as a
  // file, whatever the access rights, so posting there fails while area 1 still works.
  fs::create_directories(fixture.board.Dir() + "msgbase/area7.jhr");
  fixture.Packet(Kind::kZip, "DEMO.REP", "DEMO.MSG",
                 ReplyFile({{.to = "BEFORE", .text = Lines({"one"})},
                            {.to = "FAILS", .conference = 7, .text = Lines({"two"})},
                            {.to = "AFTER", .text = Lines({"three"})}}));
  DoorSession call(fixture.board);
  EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
  EXPECT_TRUE(Shows(call, "Error posting message"));
  // Only BEFORE is there: what was posted ahead of the failure is kept, and AFTER, though meant
  // for a working area, is not tried any more.
  EXPECT_EQ(fixture.board.MessageCount(1), 1u);
  ExpectLockReleased(fixture, call);
}

TEST(ProcessReplies, AnyNameDosCouldHoldIsUnpackedAndOnlyUnsafeOnesAreSkipped) {
  UploadBoard fixture;
  // Names a DOS reader may give its packets, each holding its reply file.
  for (const char* stem : {"VQ~1", "$HOME&(X)", "!#%@^{}`"}) {
    // The stem is also the addressee and part of the text, so the three replies differ and none is
    // dropped as a repeat.
    fixture.Packet(Kind::kZip, std::string(stem) + ".REP", std::string(stem) + ".MSG",
                   ReplyFile({{.to = stem, .text = Lines({std::string("from ") + stem})}}));
  }
  // A blank would split the name, "?" and "[" would stand for other files,
  // a leading "-" would be a switch.
  for (const char* unsafe : {"TWO WORDS.REP", "WILD?.REP", "A[1].REP", "-o.REP"}) {
    // Built under a harmless name, because Packet hands the name to a real archiver, where
    // "-o.REP" would itself be read as a switch.
    fixture.Packet(Kind::kZip, "STAGED.REP", "X.MSG", ReplyFile({{.to = "UNSAFE", .text = Lines({unsafe})}}));
    // Only the destination gets the odd name. The four entries share the source STAGED.REP and are
    // copied when the first key is read, so each copy holds the archive built last. That does no
    // harm, as the skip is decided by name before anything is unpacked.
    packetsToCopy.back().second = fixture.upload + unsafe;
  }
  DoorSession call(fixture.board);
  EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
  for (const char* stem : {"VQ~1", "$HOME&(X)", "!#%@^{}`"})
    EXPECT_TRUE(Shows(call, "Opening     " + std::string(stem) + ".MSG ... \x03<OK>")) << call.Printed();
  EXPECT_EQ(fixture.board.MessageCount(1), 3u);
  for (const char* unsafe : {"TWO WORDS.REP", "WILD?.REP", "A[1].REP", "-o.REP"}) {
    EXPECT_TRUE(Shows(call, "Identifying " + std::string(unsafe) + " ... \x11<SKIPPED: not a plain file name>"))
        << unsafe;
    // The message alone would not prove the skip, so no command given to the host may contain the
    // name either.
    for (const std::string& run : call.CallsOf("HostMenuFunction"))
      EXPECT_EQ(run.find(unsafe), std::string::npos) << run;
  }
  ExpectLockReleased(fixture, call);
}

// vqde2.rep is what a real reader (MultiMail 0.52) made from packet 2 of the
// demo board: one reply to All in area 2, "Echo is up", with a tagline and
// a tear line, its last block and its subject filled with blanks.
const std::string kReaderReply = std::string(VELQUIN_SOURCE_DIR) + "/tests/rep/fixtures/vqde2.rep";

TEST(ProcessReplies, AReadersReplyToThisBoardIsPostedWithoutItsPadding) {
  UploadBoard fixture;
  // A packet is recognised by the first four characters of the board's Id followed by a packet
  // number: "VQDEMO" accepts VQDE2, as "OTHER" accepts OTHE3 in the next test.
  fixture.board.Ini("Id", "VQDEMO");
  fixture.board.Area({.number = 2, .name = "Private Mail", .qwkTag = "PRIVATE"});
  packetsToCopy.emplace_back(kReaderReply, fixture.upload + "vqde2.rep");
  DoorSession call(fixture.board);
  EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
  board::MessageBase base(fixture.board.Config());
  MessageHeader header{};
  ASSERT_TRUE(base.ReadMessage(header, 2, 0)) << call.Printed();
  EXPECT_STREQ(header.to, "All");
  EXPECT_STREQ(header.subject, "Echo is up");
  char text[1024];
  base.MessageText(header, text, sizeof text - 1);
  // Cut is not set here, so the tagline and the tear line stay. Only the blanks that filled the
  // last block are gone from the end.
  EXPECT_STREQ(text,
               "Echo is up here too.\r\nSecond line.\r\n\r\n"
               "... MultiMail, the new multi-platform, multi-format offline reader!\r\n"
               "--- MultiMail/Linux v0.52\r\n");
}

TEST(ProcessReplies, APacketForAnotherBoardIsRefusedAndTheNextGoesOn) {
  UploadBoard fixture;
  fixture.board.Ini("Id", "OTHER");
  fixture.board.Area({.number = 2, .name = "Private Mail", .qwkTag = "PRIVATE"});
  // Two packets for other boards, so that one of them is not the last handled.
  packetsToCopy.emplace_back(kReaderReply, fixture.upload + "vqde2.rep");
  fixture.Packet(Kind::kZip, "ELSE7.REP", "ELSE7.MSG",
                 ReplyFile({{.to = "ANN", .text = Lines({"For elsewhere"})}}, "ELSE7"));
  fixture.Packet(Kind::kZip, "OTHE3.REP", "OTHE3.MSG",
                 ReplyFile({{.to = "BOB", .text = Lines({"For this board"})}}, "OTHE3"));
  DoorSession call(fixture.board);
  EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
  std::string printed = call.Printed();
  size_t refused = printed.find("Packet made for board \x03VQDE2\x07, not this one !");
  ASSERT_NE(refused, std::string::npos) << printed;
  size_t other = printed.find("Packet made for board \x03" "ELSE7\x07, not this one !");
  ASSERT_NE(other, std::string::npos) << printed;
  // Holds for any order of handling. With two refused packets, at least one is followed by another
  // packet, so the earlier refusal must come before the last "Identifying". Had a refusal ended
  // the command, nothing would be identified after it.
  EXPECT_LT(std::min(refused, other), printed.rfind("Identifying")) << "the next packet goes on";
  EXPECT_EQ(fixture.board.MessageCount(2), 0u);
  EXPECT_EQ(fixture.board.MessageCount(1), 1u) << "only this board's packet is posted";
  ExpectLockReleased(fixture, call);
}

TEST(ProcessReplies, AHangUpDuringPostingRemovesTheFlag) {
  UploadBoard fixture;
  fs::create_directories(fixture.board.Dir() + "msgbase/area7.jhr");
  // The script's single Enter is used up by the upload prompt, so the error's wait finds no key
  // and the call ends there. The command does not return normally, and the flag has to be removed
  // all the same.
  fixture.Packet(Kind::kZip, "DEMO.REP", "DEMO.MSG",
                 ReplyFile({{.to = "FAILS", .conference = 7, .text = Lines({"two"})}}));
  DoorSession call(fixture.board);
  // The caller is gone at the error's wait for Enter, while the flag is held.
  EXPECT_EQ(fixture.Run(call, "\r"), board::EndReason::kHangUp);
  EXPECT_TRUE(Shows(call, "Error posting message"));
  EXPECT_FALSE(fixture.board.Exists("system/VELQUIN.BSY"));
}

// vqde1-qwke.rep is what MultiMail 0.52 made from packet 1 of the demo
// board with the QWKE key: a reply to packet message 13 (area 4, message
// 4) and one to message 6 (area 1, message 6), each with "To:" and
// "Subject:" lines and a blank line at the top, and TODOOR.EXT dropping
// area 5.
const std::string kQwkeReaderReply = std::string(VELQUIN_SOURCE_DIR) + "/tests/rep/fixtures/vqde1-qwke.rep";

// The demo's packet map of packet 1: 13 messages, area 1's first six.
std::string DemoPacketMap() {
  std::vector<std::pair<int, long>> messages;
  // The order gives the packet's own numbering: 1 to 6 are area 1, 7 to 9 area 2 and 10 to 13 area
  // 4. Packet message 13 is thus message 4 of area 4, and 6 is message 6 of area 1.
  for (auto [area, count] : {std::pair{1, 6}, {2, 3}, {4, 4}})
    for (int n = 1; n <= count; ++n) messages.emplace_back(area, n);
  return packet_test::PacketMapBytes(1, messages);
}

TEST(ProcessReplies, AQwkeReadersRepliesKeepTheirFieldsThreadsAndAreaChanges) {
  UploadBoard fixture;
  fixture.board.Ini("Id", "VQDEMO").Ini("QWKE", "YES");
  fixture.board.Area({.number = 4, .name = "Net Echo", .qwkTag = "VQNET", .network = true})
      .Area({.number = 5, .name = "Programming", .qwkTag = "PROGRAM"});
  for (int n = 1; n <= 5; ++n) fixture.board.Message(1, {});
  // This becomes message 6, the one replied to, after five fillers. The name has 29 characters and
  // the subject 59, more than the 25 a QWK header field holds, so they can only come back whole
  // through the "To:" and "Subject:" lines.
  fixture.board.Message(1, {.from = "Bartholomew Featherstonehaugh",
                            .subject = "Building a packet from many areas at once, and the subject!"});
  for (int n = 1; n <= 4; ++n) fixture.board.Message(4, {.from = "Maximilian Longname-Smithers"});
  // Lets the command turn the packet message numbers in the replies into areas and message numbers
  // of the board, which the reply links checked at the end depend on.
  fixture.board.WriteFile("module/PKT00001.MAP", DemoPacketMap());
  // Stored under a shorter name than the fixture's, because the packet's stem has to match that of
  // the reply file inside.
  packetsToCopy.emplace_back(kQwkeReaderReply, fixture.upload + "vqde1.rep");
  DoorSession call(fixture.board);
  bool fiveSelected = false;
  EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
  call.Run([&] { fiveSelected = IsAreaBitSet(5); });
  EXPECT_FALSE(fiveSelected);
  EXPECT_TRUE(Shows(call, "| Area \x03" "5\x07 Dropped")) << call.Printed();
  EXPECT_TRUE(Shows(call, "Message to \x03Maximilian Longname-Smithers   \x07| Area \x03" "4"));
  EXPECT_FALSE(fixture.board.Exists("upload/TODOOR.EXT"));

  board::MessageBase base(fixture.board.Config());
  MessageHeader header{};
  // ReadMessage counts from 0, so index 4 is the fifth message, the one after the four placed
  // above. StoredMessage further down counts from 1 and calls it 5.
  ASSERT_TRUE(base.ReadMessage(header, 4, 4));
  EXPECT_STREQ(header.to, "Maximilian Longname-Smithers");
  char subject[72];
  base.MessageSubject(header, subject, sizeof subject);
  EXPECT_STREQ(subject, "Mixed Case Subject On The Echo, seventy-one characters long, just so!!");
  ASSERT_TRUE(base.ReadMessage(header, 1, 6));
  EXPECT_STREQ(header.to, "Bartholomew Featherstonehaugh");
  EXPECT_STREQ(header.subject, "Re: Building a packet from many areas at once, and the subject!");
  char text[2048];
  base.MessageText(header, text, sizeof text - 1);
  // The field lines at the top are taken over into the header and must not stay in the text.
  EXPECT_EQ(std::string(text).find("Subject:"), std::string::npos) << text;
  EXPECT_EQ(std::string(text).substr(0, 3), "-=>") << "the quote line of the reader comes first";
  for (auto [area, reply, original] : {std::tuple{4, 5u, 4u}, std::tuple{1, 7u, 6u}})
    EXPECT_EQ(fixture.board.StoredMessage(area, reply).fixed.replyTo, original) << "area " << area;
}

// Area changes belong to the packet they came in: one left in the upload
// directory, or brought by an earlier packet, is never applied to another.
TEST(ProcessReplies, AStaleAreaChangesFileIsNeverApplied) {
  UploadBoard fixture;
  fixture.board.Ini("Id", "MYBB").Ini("QWKE", "YES");
  fixture.board.Area({.number = 2, .name = "Two", .qwkTag = "TWO"});
  fixture.board.WriteFile("upload/TODOOR.EXT", "AREA 2 a\r\n");
  fixture.Packet(Kind::kZip, "MYBB1.REP", "MYBB1.MSG", ReplyFile({}, "MYBB1"));
  // Another board's packet brings one; it is not applied to this board's.
  fixture.Packet(Kind::kZip, "ELSE1.REP", "ELSE1.MSG", ReplyFile({}, "ELSE1"), "AREA 2 a\r\n");
  // This packet and MYBB1 are for this board but bring no area changes. If the file of ELSE1 were
  // left lying after its refusal, the next of them to be handled would pick it up.
  fixture.Packet(Kind::kZip, "MYBB2.REP", "MYBB2.MSG", ReplyFile({}, "MYBB2"));
  DoorSession call(fixture.board);
  EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
  // Starts as true, the wrong answer, so the check passes only if the lambda has run and found
  // area 2 unselected.
  bool two = true;
  call.Run([&] { two = IsAreaBitSet(2); });
  EXPECT_FALSE(two) << call.Printed();
  EXPECT_FALSE(Shows(call, "Added"));
}

TEST(ProcessReplies, AreaChangesInAPacketAreTakenOnlyWithTheKey) {
  for (bool qwke : {true, false}) {
    UploadBoard fixture;
    fixture.board.Ini("Id", "MYBB");
    if (qwke) fixture.board.Ini("QWKE", "yes");
    fixture.board.Area({.number = 2, .name = "Two", .qwkTag = "TWO"});
    fixture.Packet(Kind::kZip, "MYBB1.REP", "MYBB1.MSG", ReplyFile({}, "MYBB1"), "AREA 2 a\r\nAREA 1 D\r\n");
    DoorSession call(fixture.board);
    // Bit 0 stands for area 1 and bit 1 for area 2. Starting with area 1 alone, "add 2, drop 1"
    // turns 0x01 into 0x02 when QWKE is on; without the key the value stays 0x01. Both bits are
    // compared, so half a change would show.
    call.Run([] { CurrentUser().combinedBoards[0] = 0x01; });
    EXPECT_EQ(fixture.Run(call, "\r\r"), board::EndReason::kReturned);
    uint8_t selection = 0;
    call.Run([&] { selection = CurrentUser().combinedBoards[0]; });
    EXPECT_EQ(selection & 0x03, qwke ? 0x02 : 0x01) << (qwke ? "QWKE" : "plain") << call.Printed();
  }
}

// An upload of more packets than the bound: the packets past it stay
// unposted, and the area that every packet drops is dropped once, with one
// record; both are told in one line each.
TEST(ProcessReplies, AnUploadHandlesSixteenPacketsAndChangesEachAreaOnce) {
  UploadBoard fixture;
  constexpr int kPackets = 18;
  for (int i = 0; i < kPackets; ++i) {
    std::string name = "P" + std::to_string(i);
    // The packet's name in the text keeps the replies to BOB distinct; with equal texts, all but
    // the first would be refused as repeats and the count of 16 could not be reached.
    fixture.Packet(Kind::kZip, name + ".REP", name + ".MSG",
                   ReplyFile({{.to = "TARNIXQWK", .subject = "DROP", .conference = 7, .text = ""},
                              {.to = "BOB", .text = Lines({"Reply of packet " + name})}}));
  }
  DoorSession call(fixture.board);
  // The area has to be selected beforehand, so that the first DROP has something to change.
  call.Run([] { SetAreaBit(7, true); });
  fixture.Run(call, "\r\r");
  EXPECT_FALSE(harness::AreaSelected(call.User(), 7));
  EXPECT_EQ(fixture.board.MessageCount(1), 16u);
  std::vector<ActivityRecord> log = fixture.board.ActivityLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const ActivityRecord& r) { return r.kind == 3; }), 1);
  EXPECT_EQ(RepliesLogged(fixture.board), 16u);
  // Of 18 packets 16 are handled, which leaves 18 - 16 = 2. Each handled packet asks to drop area
  // 7; the first request is carried out and the other 16 - 1 = 15 are left out. The two unhandled
  // packets add nothing to that number.
  const std::string leftOut[] = {"15 more area changes left out, one change per area in an upload",
                                 "2 more packets not handled, at most 16 in an upload"};
  std::string boardLog = fixture.board.ReadFile("board.log");
  for (const std::string& line : leftOut) {
    EXPECT_TRUE(Shows(call, "\n\x11 *\x07 " + line + " !")) << line << "\n" << call.Printed();
    EXPECT_NE(boardLog.find("Upload Mail: " + line), std::string::npos) << line << "\n" << boardLog;
  }
  ExpectLockReleased(fixture, call);
}

}  // namespace
