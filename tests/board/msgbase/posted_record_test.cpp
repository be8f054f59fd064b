// The board's record of each caller's recent posts (posted.dat): a reply
// posted before, in any earlier call, is answered with its message number
// and not posted again; the record survives a killed process, a damaged
// file and other nodes posting for the same caller.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/msgbase/message_base.h"
#include "board/msgbase/posted_record.h"
#include "tests/harness/fixture_board.h"

namespace {

using board::MessageBase;

// A reply as a caller would upload it. The tests set only the fields that matter through
// designated initializers, which must follow the order of declaration here. The defaults keep
// everything else equal, so two replies differ exactly where a test says they do.
struct Reply {
  uint16_t user = 1;
  std::string from = "Demo Caller", to = "Bob", subject = "Hello";
  uint16_t area = 1;
  std::string text = "Hello there\r\n";
};

// A scratch board with two areas, so that the same reply can also be sent to a second area.
// Message numbers count per area: the first post in area 2 is 1, whatever area 1 holds.
struct PostBoard {
  harness::FixtureBoard board;
  PostBoard() {
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Area({.number = 2, .name = "Other", .qwkTag = "OTHER"});
    board.Config();
  }
  std::string RecordPath() const { return board.Dir() + board::kPostedRecordFile; }

  // Writes the text to the node's one work file and posts from there, replacing what the previous
  // call left. Calls must therefore come one after another; processes posting at once need a work
  // file each.
  MessageBase::ReplyPosted Post(MessageBase& base, const Reply& reply) {
    board.WriteFile("node1/msgtmp.", reply.text);
    return base.PostReply(reply.user, reply.from, reply.to, reply.subject, reply.area, false,
                          board.NodeDir() + "msgtmp.");
  }
  // Posts in a call of its own.
  MessageBase::ReplyPosted Post(const Reply& reply) {
    // A new MessageBase for each call, so a reply recognised here was not remembered by the object
    // that posted it.
    MessageBase base(board.Config());
    return Post(base, reply);
  }
};

// Checks both that the reply was newly posted and which number it got; a wrong number shows that
// some other post was doubled or lost on the way.
void ExpectPosted(const MessageBase::ReplyPosted& posted, long number, const std::string& what) {
  EXPECT_EQ(posted.number, number) << what;
  EXPECT_FALSE(posted.earlier) << what;
}
void ExpectEarlier(const MessageBase::ReplyPosted& posted, long number, const std::string& what) {
  EXPECT_EQ(posted.number, number) << what;
  EXPECT_TRUE(posted.earlier) << what;
}

// A file that can't be opened reads as an empty string, with no error of its own.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Texts "word 1" to "word count", alike but for the number. The same arguments give the same list
// again, so a parent process can rebuild what its child posted.
std::vector<Reply> Numbered(int count, const std::string& word) {
  std::vector<Reply> replies;
  for (int i = 1; i <= count; ++i) replies.push_back({.text = word + " " + std::to_string(i) + "\r\n"});
  return replies;
}

TEST(PostedRecord, AReplyPostedBeforeIsKnownAndEveryDifferenceIsPosted) {
  PostBoard fixture;
  const Reply first;
  ExpectPosted(fixture.Post(first), 1, "first");
  ExpectEarlier(fixture.Post(first), 1, "the same in a later call");

  struct Case {
    const char* what;
    Reply reply;
    long number;  // in its area
  };
  // Each case differs from the first reply in one respect, apart from the other caller, who
  // changes both user and name. The changed character keeps the length at 13 bytes, so length
  // alone can't tell that text from the first. Area 1 already holds message 1, so its six cases
  // get 2 to 7, while the one in area 2 gets 1.
  const Case cases[] = {
      {"one character more", {.text = "Hello there!\r\n"}, 2},
      {"one character changed", {.text = "Hello therE\r\n"}, 3},
      {"another area", {.area = 2}, 1},
      {"another addressee", {.to = "Bobby"}, 4},
      {"another subject", {.subject = "Hello!"}, 5},
      {"another caller", {.user = 2, .from = "Jane Caller"}, 6},
      {"another name on the same user number", {.from = "Demo Calle"}, 7},
  };
  // All cases are posted before any is sent again, so each must be found among the others and not
  // just as the latest post.
  for (const Case& c : cases) ExpectPosted(fixture.Post(c.reply), c.number, c.what);
  for (const Case& c : cases) ExpectEarlier(fixture.Post(c.reply), c.number, c.what);
  ExpectEarlier(fixture.Post(first), 1, "the first, still");
  EXPECT_EQ(fixture.board.MessageCount(1), 7u);
  EXPECT_EQ(fixture.board.MessageCount(2), 1u);
}

TEST(PostedRecord, EachCallerHasARegionOfFixedRecords) {
  PostBoard fixture;
  fixture.Post({.user = 3, .from = "Third Caller", .area = 2});
  std::string bytes = fixture.board.ReadFile(board::kPostedRecordFile);
  // User 3's region is the third; its first post stands at its start.
  ASSERT_EQ(bytes.size(), 2 * board::kRegionBytes + sizeof(board::PostedEntry));
  // Copied out of the byte string, which need not be aligned for a PostedEntry.
  board::PostedEntry entry{};
  std::memcpy(&entry, bytes.data() + 2 * board::kRegionBytes, sizeof entry);
  // The key is made from the text without its final line feed: "Hello there" and the carriage
  // return make the 12 bytes expected as textLength.
  board::PostKey key = board::MakePostKey(2, "Third Caller", "Bob", "Hello", "Hello there\r");
  EXPECT_EQ(entry.sequence, 1u);
  EXPECT_EQ(entry.messageNumber, 1u);
  EXPECT_EQ(entry.area, 2);
  EXPECT_EQ(entry.textCrc, key.textCrc);
  EXPECT_EQ(entry.textLength, 12u);
  EXPECT_EQ(entry.senderCrc, key.senderCrc);
}

TEST(PostedRecord, KeepsTheLastThousandPostsOfACaller) {
  PostBoard fixture;
  board::PostedRecord record(fixture.RecordPath());
  uint32_t lastNumber = 0;
  // Posts text n (as message n when it is posted); true when it was earlier.
  auto post = [&](int n, uint32_t& number) {
    board::PostKey key = board::MakePostKey(1, "Demo Caller", "All", "Hi", "Text " + std::to_string(n));
    bool earlier = false;
    // PostOnce is driven directly with a callback that only counts, which spares storing a real
    // message for each post. lastNumber grows only when the callback runs, so a known text must
    // get its old number from the record.
    board::jam::Status status = record.PostOnce(
        1, key, fixture.board.Dir() + "no-base",
        [&](uint32_t& posted) {
          posted = ++lastNumber;
          return board::jam::Status();
        },
        number, earlier);
    EXPECT_TRUE(status.ok()) << status.message();
    return earlier;
  };
  uint32_t number = 0;
  // One post more than the record keeps. The file is still exactly one region long afterwards, so
  // the last post reused a slot instead of extending the file.
  for (int n = 1; n <= static_cast<int>(board::kPostsKept) + 1; ++n) ASSERT_FALSE(post(n, number));
  EXPECT_EQ(std::filesystem::file_size(fixture.RecordPath()), board::kRegionBytes);
  // The oldest has made room for the newest.
  EXPECT_TRUE(post(2, number));
  EXPECT_EQ(number, 2u);
  EXPECT_TRUE(post(board::kPostsKept + 1, number));
  EXPECT_EQ(number, board::kPostsKept + 1);
  // Asked last, because text 1 is no longer known and asking posts it, which adds an entry and
  // could push out one that the checks above need.
  EXPECT_FALSE(post(1, number));
  EXPECT_EQ(number, board::kPostsKept + 2);
}

TEST(PostedRecord, AnotherNodePostingForTheSameCallerIsSeen) {
  PostBoard fixture;
  // Both objects exist before the first post, so each has to notice entries written by the other
  // after it was opened.
  MessageBase one(fixture.board.Config()), two(fixture.board.Config());
  const Reply a{.text = "A\r\n"}, b{.text = "B\r\n"}, c{.text = "C\r\n"};
  ExpectPosted(fixture.Post(one, a), 1, "a on one");
  ExpectPosted(fixture.Post(two, b), 2, "b on two");
  ExpectEarlier(fixture.Post(one, b), 2, "b on one");
  ExpectPosted(fixture.Post(one, c), 3, "c on one");
  ExpectEarlier(fixture.Post(two, c), 3, "c on two");
  ExpectEarlier(fixture.Post(two, a), 1, "a on two");
  ExpectEarlier(fixture.Post(b), 2, "b in a new call");
}

// Nodes posting at once, two of them for the same caller: no record is lost
// or torn.
TEST(PostedRecord, NodesPostingAtOnceLoseNoRecord) {
  PostBoard fixture;
  constexpr int kEach = 150;
  struct Node {
    uint16_t user;
    const char* from;
    const char* word;
  };
  // The first two share user 1 and so one region, which takes 300 posts from two processes; user 2
  // adds 150 in another. The words differ, so no reply may count as earlier during the run.
  const Node nodes[] = {{1, "Demo Caller", "One"}, {1, "Demo Caller", "Two"}, {2, "Jane Caller", "Three"}};
  auto repliesOf = [&](const Node& node) {
    std::vector<Reply> replies = Numbered(kEach, node.word);
    for (Reply& reply : replies) {
      reply.user = node.user;
      reply.from = node.from;
    }
    return replies;
  };
  std::vector<pid_t> children;
  for (const Node& node : nodes) {
    pid_t child = fork();
    if (child == 0) {
      // Made after the fork, so each process works with a MessageBase of its own.
      MessageBase base(fixture.board.Config());
      // Each node its own work file, as each has its own directory.
      std::string work = fixture.board.Dir() + node.word + ".tmp";
      for (const Reply& reply : repliesOf(node)) {
        std::ofstream(work, std::ios::binary) << reply.text;
        if (base.PostReply(reply.user, reply.from, reply.to, reply.subject, reply.area, false, work)
                .earlier)
          _exit(1);
      }
      // _exit ends the child without running the destructors of the fixture it inherited or
      // returning into the test runner.
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(fixture.board.MessageCount(1), 3u * kEach);
  MessageBase base(fixture.board.Config());
  for (const Node& node : nodes)
    for (const Reply& reply : repliesOf(node)) EXPECT_TRUE(fixture.Post(base, reply).earlier) << reply.text;
  // Still 450 messages: sending all of them again added none.
  EXPECT_EQ(fixture.board.MessageCount(1), 3u * kEach);
}

TEST(PostedRecord, PostsOfAKilledProcessAreKnown) {
  PostBoard fixture;
  const std::vector<Reply> replies = Numbered(20, "Reply");
  // The child sends one byte after each finished post. The parent kills it only after ten bytes,
  // so the kill can't come in the middle of a post.
  int posted[2];
  ASSERT_EQ(pipe(posted), 0);
  pid_t child = fork();
  if (child == 0) {
    MessageBase base(fixture.board.Config());
    for (size_t i = 0; i < 10; ++i) {
      if (fixture.Post(base, replies[i]).number < 0) _exit(1);
      if (write(posted[1], "p", 1) != 1) _exit(1);
    }
    // Keeps the child alive with its MessageBase still open, so SIGKILL ends it before any
    // destructor can write something out.
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  // With the parent's copy of the write end closed, a child that exits early ends the read loop
  // instead of leaving it blocked.
  close(posted[1]);
  char mark;
  int marks = 0;
  while (marks < 10 && read(posted[0], &mark, 1) == 1) ++marks;
  close(posted[0]);
  kill(child, SIGKILL);
  ASSERT_EQ(marks, 10);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  // The caller uploads them all again.
  MessageBase base(fixture.board.Config());
  // Replies 0 to 9 were posted by the killed child and keep numbers 1 to 10; the other ten are new
  // and get 11 to 20.
  for (size_t i = 0; i < replies.size(); ++i) {
    MessageBase::ReplyPosted again = fixture.Post(base, replies[i]);
    EXPECT_EQ(again.earlier, i < 10) << i;
    EXPECT_EQ(again.number, static_cast<long>(i + 1)) << i;
  }
  EXPECT_EQ(fixture.board.MessageCount(1), 20u);
}

// A process killed between a post and its note, or between the note and
// the post (here it ends itself there): uploaded again, the reply is
// known when its base holds it and posted when it does not.
TEST(PostedRecord, AKillBetweenAPostAndItsNoteNeitherDoublesNorLosesIt) {
  struct Case {
    const char* what;
    bool postedBeforeTheKill;
  };
  for (const Case& c : {Case{"killed after the post", true}, Case{"killed before the post", false}}) {
    SCOPED_TRACE(c.what);
    PostBoard fixture;
    const Reply reply;
    // A different reply comes first, so the interrupted one has number 2 in both cases, whether
    // found in the base or posted now.
    fixture.Post({.text = "Another reply\r\n"});  // message 1
    pid_t child = fork();
    if (child == 0) {
      board::PostedRecord record(fixture.RecordPath());
      uint32_t number = 0;
      bool earlier = false;
      record.PostOnce(reply.user, board::MakePostKey(reply.area, reply.from, reply.to, reply.subject, "Hello there\r"),
                      fixture.board.Config().areas[0].basePath,
                      [&](uint32_t&) {
                        if (c.postedBeforeTheKill) {
                          MessageBase base(fixture.board.Config());
                          base.PostText(reply.from, reply.to, reply.subject, reply.area, false, reply.text);
                        }
                        // Ends the process inside PostOnce, before the callback can report a
                        // number or a status. The return after it is never reached but gives the
                        // lambda its return type.
                        _exit(0);
                        return board::jam::Status();
                      },
                      number, earlier);
      // Reached only if PostOnce returned without running the callback; the parent then sees a
      // failed status.
      _exit(1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    MessageBase::ReplyPosted again = fixture.Post(reply);
    if (c.postedBeforeTheKill)
      ExpectEarlier(again, 2, "uploaded again");
    else
      ExpectPosted(again, 2, "uploaded again");
    EXPECT_EQ(fixture.board.MessageCount(1), 2u);
    ExpectEarlier(fixture.Post(reply), 2, "and once more");
  }
}

// The record damaged in several ways: no crash, and every post after the
// damage is posted and known.
TEST(PostedRecord, ADamagedRecordFileLosesNoLaterPost) {
  struct Case {
    const char* what;
    void (*damage)(const std::string& path);
    bool firstKnown;  // the post made before the damage is still known
  };
  const Case cases[] = {
      {"random bytes",
       [](const std::string& path) {
         std::string garbage(3 * board::kRegionBytes, '\0');
         uint32_t seed = 7;
         // A fixed seed makes the same garbage on each run, so a failure can be repeated.
         for (char& c : garbage) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
         WriteWhole(path, garbage);
       },
       false},
      {"cut inside the second record",
       [](const std::string& path) { std::filesystem::resize_file(path, sizeof(board::PostedEntry) + 20); },
       true},
      {"a byte of the first record changed",
       [](const std::string& path) {
         std::string bytes = ReadWhole(path);
         // Byte 9 lies within the first entry; one flipped bit there must be enough for that entry
         // not to be believed.
         bytes[9] ^= 0x40;
         WriteWhole(path, bytes);
       },
       false},
      {"emptied", [](const std::string& path) { std::filesystem::resize_file(path, 0); }, false},
      {"a directory in its place",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PostBoard fixture;
    const Reply before{.text = "Before\r\n"}, second{.text = "Second\r\n"}, after{.text = "After\r\n"};
    ExpectPosted(fixture.Post(before), 1, "before");
    ExpectPosted(fixture.Post(second), 2, "second");
    c.damage(fixture.RecordPath());
    MessageBase base(fixture.board.Config());
    MessageBase::ReplyPosted again = fixture.Post(base, before);
    EXPECT_EQ(again.earlier, c.firstKnown);
    // Two messages were there before the damage. If "before" is still known, "after" becomes 3;
    // otherwise "before" was posted again as 3 and "after" becomes 4.
    ExpectPosted(fixture.Post(base, after), again.earlier ? 3 : 4, "after, in the same call");
    // A directory in the file's place stays there, so no record can be kept: posts still go
    // through, but the same reply in a later call is posted again.
    bool usable = !std::filesystem::is_directory(fixture.RecordPath());
    MessageBase::ReplyPosted afterAgain = fixture.Post(after);
    EXPECT_EQ(afterAgain.earlier, usable) << "after, in a later call";
  }
}

}  // namespace
