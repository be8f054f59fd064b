/*
 * Fills the demo areas from a fixed table, passing each text to the message base through one
 * scratch file. It works in two passes: the first settles for all six areas whether they are
 * empty, the second posts. Deciding beforehand matters, because the first message posted to an
 * area would make it look filled and the rest would be skipped.
 */
#include "board/demo/demo_messages.h"

#include <cstdio>
#include <unistd.h>

#include "board/dos/whole_file.h"
#include "board/jam/jam_reader.h"
#include "board/msgbase/message_base.h"

namespace board {
namespace {

// One row of the table. The area number also indexes the seed array in SeedDemoMessages, so it
// must stay within 1 to 6.
struct DemoMessage {
  int area;
  const char* from;
  const char* to;
  const char* subject;
  bool isPrivate;
  const char* text;  // LF line ends, as a sysop types them
};

// Must match the sysop name in the demo configuration, letter for letter, for these messages to be
// the sysop's own.
constexpr const char* kSysop = "Sam Sysop";
constexpr const char* kCaller = "Demo Caller";

// Posted from top to bottom, so a reply belongs below the message it answers.
const DemoMessage kMessages[] = {
    // 1 General Chat
    {1, kSysop, "All", "Welcome to the board", false,
     "Welcome, everyone!\n\nThis is the general chat area. Say hello, ask questions, and\n"
     "take your mail away with the offline mail door from the main menu.\n\n-- Sam\n"},
    {1, "Alice Archer", "All", "Hello from Alice", false, "Hi all, first time here.\nNice board!\n"},
    {1, kSysop, "Alice Archer", "Re: Hello from Alice", false, "Glad you found us, Alice.\n"},
    {1, "Bob Baker", kCaller, "Packets", false,
     "Demo Caller, did you try the QWK door yet? It builds a packet of\n"
     "everything new since your last visit, and you can answer offline and\n"
     "upload the replies next time you call.\n"},
    {1, kCaller, "All", "Testing", false, "Just a test message.\n"},
    // 2 Private Mail
    {2, "Alice Archer", "Bob Baker", "Our meeting", true, "Bob,\nshall we meet on Friday?\nAlice\n"},
    {2, kSysop, kCaller, "Your account", true,
     "Hello Demo Caller,\n\nyour account is set up. Your level is 10; write to me if you\nneed more.\n"},
    {2, kCaller, kSysop, "Re: Your account", true, "Thanks, Sam. Level 10 will do for now.\n"},
    {2, "Bob Baker", kCaller, "Re: Your question", true, "Yes, the door packs with ZIP by default.\n"},
    // 3 Netmail
    {3, kSysop, kCaller, "Netmail test", true, "A netmail message for you.\n"},
    {3, "Carl Coder", kSysop, "Link request", true, "Please link my node to the echo.\n"},
    {3, kSysop, "Carl Coder", "Re: Link request", true, "Done; you are linked.\n"},
    // 4 Velquin Net Echo
    {4, "Carl Coder", "All", "Echo is up", false, "The network echo carries messages between boards.\n"},
    {4, kSysop, "All", "Re: Echo is up", false, "Great, messages from here go out too.\n"},
    {4, "Dana Dee", kCaller, "Greetings from afar", false,
     "Hello Demo Caller,\nwriting from another board on the network.\nCheers, Dana\n"},
    // 5 Programming
    {5, "Carl Coder", "All", "C++ question", false,
     "How do you read a packed record field safely?\nI keep getting warnings about alignment.\n"},
    {5, "Bob Baker", "Carl Coder", "Re: C++ question", false,
     "Copy the field into a local variable by name; never take a pointer\n"
     "to a member of a packed struct. The compiler cannot know it is\n"
     "misaligned once it is a plain pointer, and some machines will trap.\n"},
    {5, kCaller, "All", "Hello world", false, "int main() { return 0; }\n"},
    // 6 Sysop Only
    {6, kSysop, "All", "Sysop notes", false, "Backups run at 4 am.\nCheck the log weekly.\n"},
    {6, kSysop, kSysop, "Reminder", false, "Renew the domain.\n"},
    {6, "Alice Archer", kSysop, "Re: Sysop notes", false, "Noted.\n"},
};

// Also true when the area cannot be opened, with error set; the caller tells the two apart by
// error. The reader is asked for its count only after a successful open, and error is left as it
// was on success.
bool AreaHasMessages(const AreaConfig& area, std::string& error) {
  jam::Reader reader;
  jam::Status status = reader.Open(area.basePath);
  if (!status.ok()) error = status.message();
  return !status.ok() || reader.SlotCount() > 0;
}

// The pointer leads into config.areas and holds only while that list is unchanged. The first area
// with the number wins; null when there is none.
const AreaConfig* FindArea(const BoardConfig& config, int number) {
  for (const AreaConfig& area : config.areas)
    if (area.number == number) return &area;
  return nullptr;
}

}  // namespace

bool SeedDemoMessages(const BoardConfig& config, std::string& error) {
  // Seven places so that area numbers serve as indexes directly; place 0 stays false.
  bool seed[7] = {};
  for (int number = 1; number <= 6; ++number) {
    const AreaConfig* area = FindArea(config, number);
    if (!area) {
      error = "demo board has no area " + std::to_string(number);
      return false;
    }
    seed[number] = !AreaHasMessages(*area, error);
    // Relies on error being empty on entry: text left from an earlier call would end the seeding
    // at area 1.
    if (!error.empty()) return false;
  }

  MessageBase base(config);
  // The process number keeps two runs from sharing a scratch file. The name is joined without a
  // separator, so boardDirectory must end in one for the file to land inside it.
  std::string work = config.boardDirectory + "demo-msgtmp." + std::to_string(getpid());
  for (const DemoMessage& message : kMessages) {
    if (!seed[message.area]) continue;
    // A failed write may leave part of the file behind, hence the removal here too.
    if (!WriteWholeFile(work, message.text, error)) {
      std::remove(work.c_str());
      return false;
    }
    long number = base.PostMessage(message.from, message.to, message.subject,
                                   static_cast<uint16_t>(message.area), message.isPrivate, work);
    // A negative number means the post failed. Messages posted before it stay in their areas.
    if (number < 0) {
      error = base.LastError();
      std::remove(work.c_str());
      return false;
    }
  }
  // When no area needed seeding there is no such file, and the failed removal is ignored.
  std::remove(work.c_str());
  return true;
}

}  // namespace board
