/*
 * Gives the sysop a command line over the board's message areas: listing areas and messages,
 * showing one message, posting from a file, and checking or recounting JAM bases.
 * RunMessageBaseCommand settles the form of the command line first, then loads the board's config,
 * applies its umask, finds the area where one is named and hands over to one function per action.
 * Reading goes straight to the JAM reader and recounting to jam::RecountBase, while posting goes
 * through MessageBase. No state is kept between actions; each function returns the exit status,
 * and failures pass through Fail or Usage.
 */
#include "board/msgbase/msgbase_command.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board/config/board_config.h"
#include "board/config/board_text.h"
#include "board/config/command_usage.h"
#include "board/config/umask.h"
#include "board/jam/jam_format.h"
#include "board/jam/jam_reader.h"
#include "board/jam/jam_repair.h"
#include "board/msgbase/message_base.h"

namespace board {
namespace {

constexpr const char* kUsage =
    "usage: velquin-board msgbase BOARD.CFG areas | list AREA | show AREA NUMBER |\n"
    "                     post AREA --from NAME --to NAME --subject TEXT [--private] --file FILE |\n"
    "                     check | repair AREA\n"
    "AREA is an area's number or its tag.";

// Returns the exit status so that a caller can print the reason and leave in one statement,
// "return Fail(...)". The message goes to stderr, which keeps it out of a listing sent to a file.
int Fail(const std::string& message) {
  std::fprintf(stderr, "velquin-board msgbase: %s\n", message.c_str());
  return kExitFailed;
}

int Usage(const std::string& problem) { return UsageError("msgbase", problem, kUsage); }

// The whole text must be one decimal number that fits 32 bits: "12x" stops before its end, "-1" is
// no unsigned number, and 4294967296 is out of range. On false, value may still have changed
// ("12x" leaves 12), so callers must not use it then.
bool ParseNumber(std::string_view text, uint32_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Netmail is asked first, so an area with both marks set shows as netmail.
std::string Kind(const AreaConfig& area) {
  if (area.netmail) return "netmail";
  if (area.network) return "network";
  return "local";
}

// The seconds already count local time, so gmtime_r is used to split them without shifting them by
// a time zone again; localtime_r would add the offset twice. 0 gives "1970-01-01 00:00".
std::string DateText(uint32_t localSeconds) {
  std::time_t moment = static_cast<std::time_t>(localSeconds);
  std::tm fields{};
  gmtime_r(&moment, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
  return text;
}

// A base that cannot be opened doesn't end the table: its row says "damaged", the reason follows
// on stderr, and the exit status stays 0. CheckAreas is the one that reports damage by its status.
int ListAreas(const BoardConfig& config) {
  std::printf("%5s  %-8s  %-30s  %-7s  %5s  %-5s  %8s  %s\n", "Area", "Tag", "Name", "Kind", "Level",
              "Flags", "Messages", "Base");
  for (const AreaConfig& area : config.areas) {
    jam::Reader reader;
    jam::Status status = reader.Open(area.basePath);
    // This is the count the base header claims, taken without reading the messages, so it can
    // differ from what CheckBase finds. The header is asked only after a good open.
    std::string count = !status.ok() ? "damaged" : std::to_string(reader.Base().activeMsgs);
    std::string flags = area.accessFlags ? FlagLetters(area.accessFlags) : "-";
    std::printf("%5d  %s  %s  %-7s  %5u  %-5s  %8s  %s\n", area.number,
                PaddedShownText(config, area.qwkTag, 8).c_str(),
                PaddedShownText(config, area.name, 30).c_str(),
                Kind(area).c_str(), area.accessLevel, flags.c_str(), count.c_str(),
                area.basePath.c_str());
    if (!status.ok()) std::fprintf(stderr, "velquin-board msgbase: %s\n", status.message().c_str());
  }
  return 0;
}

// Walks the area by number, not by position: each search starts above the last message found, so
// gaps do no harm. With messages 3 and 7, above goes 0, 3, 7, and the next search finds nothing. A
// failure midway leaves the lines already printed and returns the failure status.
int ListMessages(const BoardConfig& config, const AreaConfig& area) {
  jam::Reader reader;
  if (jam::Status status = reader.Open(area.basePath); !status.ok()) return Fail(status.message());
  uint32_t above = 0;
  for (;;) {
    jam::Message message;
    bool found = false;
    if (jam::Status status = reader.FindAbove(above, message, found); !status.ok())
      return Fail(status.message());
    if (!found) break;
    const auto& fixed = message.fixed;
    std::printf("%6u  %s  %c  %s -> %s  %s\n", fixed.messageNumber,
                DateText(fixed.dateWritten).c_str(), IsPrivateMail(area, fixed.attribute) ? 'P' : ' ',
                PaddedShownText(config, message.Find(jam::kSenderName), 20).c_str(),
                PaddedShownText(config, message.Find(jam::kReceiverName), 20).c_str(),
                ShownText(config, message.Find(jam::kSubject)).c_str());
    // Without this step the next search would find the same message again and the loop would not
    // end.
    above = fixed.messageNumber;
  }
  return 0;
}

// The message's kludges, as FidoNet programs write them: its MSGID and the
// MSGID it answers (REPLY), then the others (PID, TZUTC, CHRS, ...) in the
// order they are stored.
void ShowKludges(const BoardConfig& config, const jam::Message& message) {
  if (const std::string& id = message.Find(jam::kMsgId); !id.empty())
    std::printf("MSGID:   %s\n", ShownText(config, id).c_str());
  if (const std::string& id = message.Find(jam::kReplyId); !id.empty())
    std::printf("REPLY:   %s\n", ShownText(config, id).c_str());
  // MSGID and REPLY were printed above, so they and fields such as the names fall through to the
  // empty string and are skipped. Program and time zone fields are stored without their label,
  // which is put back here; a plain kludge is printed with the text it holds.
  for (const jam::Subfield& field : message.subfields) {
    std::string kludge = field.loId == jam::kKludge      ? field.data
                         : field.loId == jam::kProgramId ? "PID: " + field.data
                         : field.loId == jam::kTimeZone  ? "TZUTC: " + field.data
                                                         : std::string();
    if (!kludge.empty()) std::printf("Kludge:  %s\n", ShownText(config, kludge).c_str());
  }
}

int ShowMessage(const BoardConfig& config, const AreaConfig& area, std::string_view numberText) {
  uint32_t number = 0;
  if (!ParseNumber(numberText, number)) return Usage("not a message number: " + std::string(numberText));
  jam::Reader reader;
  if (jam::Status status = reader.Open(area.basePath); !status.ok()) return Fail(status.message());
  jam::Message message;
  bool present = false;
  if (jam::Status status = reader.ReadNumber(number, message, present); !status.ok())
    return Fail(status.message());
  // A read that succeeds but finds no such message is a separate case from a read error, and is
  // answered with the area and number asked for.
  if (!present) return Fail("area " + std::to_string(area.number) + " has no message " + std::string(numberText));
  std::string text;
  // The text is read before anything is printed, so a message whose text can't be read gives an
  // error alone and not half a message.
  if (jam::Status status = reader.ReadText(message.fixed, text); !status.ok()) return Fail(status.message());

  std::printf("Message: %u%s\n", number, IsPrivateMail(area, message.fixed.attribute) ? " (private)" : "");
  std::printf("Date:    %s\n", DateText(message.fixed.dateWritten).c_str());
  std::printf("From:    %s\n", ShownText(config, message.Find(jam::kSenderName)).c_str());
  std::printf("To:      %s\n", ShownText(config, message.Find(jam::kReceiverName)).c_str());
  std::printf("Subject: %s\n", ShownText(config, message.Find(jam::kSubject)).c_str());
  if (message.fixed.replyTo != 0) std::printf("Answers: message %u\n", message.fixed.replyTo);
  ShowKludges(config, message);
  std::printf("\n");
  // Stored lines end with CR; the sysop's terminal wants LF.
  size_t start = 0;
  // A final CR ends the last line and opens no empty one: for "a\rb\r" start goes 0, 2, 4 and two
  // lines come out. Two CRs in a row give an empty line. Text without a last CR is taken to its
  // end, where start becomes size + 1 and stops the loop.
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    std::printf("%s\n", ShownText(config, std::string_view(text).substr(start, end - start)).c_str());
    start = end + 1;
  }
  return 0;
}

std::string Messages(uint32_t count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

// Reads one area's base whole, as a caller's packet would: every index
// record, every message header with its subfields, every text, and the
// last-read records. The first damage found is the area's answer; a base
// not made yet is sound. A count left short by a writer killed while it
// added messages is no damage: the next add counts them anew (note says so).
jam::Status CheckBase(const std::string& stem, uint32_t& present, std::string& note) {
  present = 0;
  jam::Reader reader;
  // One return serves two cases: a failed open gives its error, and a base not made yet gives the
  // good status with present still 0, which CheckAreas shows as "0 messages, sound".
  if (jam::Status status = reader.Open(stem); !status.ok() || !reader.Exists()) return status;
  if (jam::Status status = reader.ReadEveryMessage(present); !status.ok()) return status;
  // Other JAM programs count the messages by the base header.
  const std::string counted = "its header counts " + Messages(reader.Base().activeMsgs);
  // The mark in reserved[0] tells the two kinds of mismatch apart. If the header counts 5 and 6
  // are there, a base with the mark gets a note and stays sound; one without it is damaged.
  if (reader.Base().activeMsgs != present && reader.Base().reserved[0] == jam::kAddingMessages)
    note = " (" + counted + ": an add was cut short, and the next one counts them anew)";
  else if (reader.Base().activeMsgs != present)
    return jam::Status::Error(stem + jam::kHeaderExtension + ": " + counted + ", " +
                              std::to_string(present) + " are there (msgbase repair recounts them)");
  std::error_code unknown;
  const std::string lastRead = stem + jam::kLastReadExtension;
  // The overload with an error code doesn't throw. A last-read file that is missing sets the code
  // and is passed over; an empty one has size 0, which is a whole number of records.
  uintmax_t size = std::filesystem::file_size(lastRead, unknown);
  if (!unknown && size % sizeof(jam::LastReadRecord) != 0)
    return jam::Status::Error(lastRead + ": " + std::to_string(size) +
                              " bytes is not a whole number of last-read records");
  return {};
}

// One line per area; status 0 only when every base is sound.
int CheckAreas(const BoardConfig& config) {
  // Damage in one base doesn't stop the others from being checked; it is only counted here, and
  // the count decides the closing line and the exit status.
  int damaged = 0;
  for (const AreaConfig& area : config.areas) {
    uint32_t present = 0;
    std::string note;
    jam::Status status = CheckBase(area.basePath, present, note);
    if (!status.ok()) ++damaged;
    std::string verdict = status.ok() ? Messages(present) + ", sound" + note
                                      : "damaged: " + ShownText(config, status.message());
    std::printf("%5d  %s  %s\n", area.number, PaddedShownText(config, area.qwkTag, 8).c_str(),
                verdict.c_str());
  }
  if (damaged == 0) {
    std::printf("Every base is sound.\n");
    return 0;
  }
  std::printf("%d of %zu bases damaged.\n", damaged, config.areas.size());
  return 1;
}

// Recounts the messages of the area's base under its lock, keeping a copy
// of the old header file.
int RepairArea(const BoardConfig& config, const AreaConfig& area) {
  jam::Recount recount;
  if (jam::Status status = jam::RecountBase(area.basePath, recount); !status.ok())
    return Fail(ShownText(config, status.message()));
  // An empty copy name means that the header already agreed with the messages, so no old header
  // was kept and nothing was recounted into it.
  if (recount.copy.empty()) {
    std::printf("Area %d: its header counts %s, as many as it holds; nothing to repair\n", area.number,
                Messages(recount.counted).c_str());
    return 0;
  }
  std::printf("Area %d: its header counted %s, it holds %u; counted anew (the old header file is "
              "kept as %s)\n",
              area.number, Messages(recount.before).c_str(), recount.counted, recount.copy.c_str());
  return 0;
}

// Here argv starts at the first word after the area. Options may come in any order; one given
// twice keeps its last value. The post goes through PostText, which doesn't look for an earlier
// equal post as PostReply does, so running the command twice posts two messages.
int PostFromFile(const BoardConfig& config, const AreaConfig& area, int argc, char** argv) {
  std::string from, to, subject, file;
  // Leaving out --private doesn't make a post public everywhere: in an always-private area the
  // message base makes it private anyway.
  bool isPrivate = false;
  struct Option { const char* name; std::string* value; };
  // Each option word points at the variable it fills, so one loop parses them and another checks
  // them. The addresses also serve to tell the subject from the rest, so the variables must
  // outlive the table.
  const Option options[] = {{"--from", &from}, {"--to", &to}, {"--subject", &subject}, {"--file", &file}};
  for (int i = 0; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--private") {
      isPrivate = true;
      continue;
    }
    const Option* option = nullptr;
    for (const Option& candidate : options)
      if (word == candidate.name) option = &candidate;
    if (!option) return Usage("unknown option: " + std::string(word));
    // A subject may start with '-'; a name or a file may not.
    if (i + 1 >= argc || (option->value != &subject && IsOptionLike(argv[i + 1])))
      return Usage(std::string(word) + " needs a value");
    *option->value = argv[++i];
  }
  // An option left out and one given an empty value, as in --to "", look the same here and are
  // both refused.
  for (const Option& option : options)
    if (option.value->empty()) return Usage(std::string(option.name) + " is missing");

  // Posted from memory: a work file would stay behind if the command were killed.
  std::string text, error;
  if (!ReadTextToPost(file, text, error)) return Fail(error);
  MessageBase base(config);
  // Names, subject and text go through StoredText on the way in, as ShownText is applied on the
  // way out. The area number fits the cast, since areas run from 1 to 8192.
  long number = base.PostText(StoredText(config, from), StoredText(config, to),
                              StoredText(config, subject), static_cast<uint16_t>(area.number),
                              isPrivate, StoredText(config, text));
  if (number < 0) return Fail(base.LastError());
  std::printf("Posted message %ld in area %d\n", number, area.number);
  return 0;
}

}  // namespace

const char* MessageBaseUsage() { return kUsage; }

int RunMessageBaseCommand(int argc, char** argv) {
  // argv[1] is the board.cfg, argv[2] the action and argv[3] the area where one is needed; argv[0]
  // isn't read.
  if (argc < 3) return Usage("give the board's board.cfg and what to do");
  if (IsOptionLike(argv[1])) return Usage("unknown option: " + std::string(argv[1]));
  // Each action and the words it takes after the board.cfg and its name
  // (-1: an area and then options): the command line's form is checked
  // before the board is looked at.
  struct Action { std::string_view name; int words; };
  static constexpr Action kActions[] = {{"areas", 0}, {"check", 0}, {"list", 1}, {"show", 2}, {"repair", 1},
                                       {"post", -1}};
  const std::string_view command = argv[2];
  const Action* action = nullptr;
  for (const Action& candidate : kActions)
    if (candidate.name == command) action = &candidate;
  if (!action) return Usage("no action '" + std::string(command) + "'");
  // Counts the words after the action: "BOARD.CFG show 5 12" has argc 5 and gives 2. The checks
  // below are what make it right to read argv[3] and argv[4] later.
  const int words = argc - 3;
  if (action->words == 0 && words != 0) return Usage(std::string(command) + " takes nothing more");
  if (action->words != 0 && (words < 1 || IsOptionLike(argv[3])))
    return Usage(std::string(command) + " needs an area");
  // Only list, repair and show have a fixed count to meet; post, with -1, passes with one word or
  // more and leaves its options to PostFromFile.
  if (action->words > 0 && words != action->words)
    return Usage(std::string(command) +
                 (action->words == 1 ? " takes an area alone" : " takes an area and a message number"));

  BoardConfig config;
  std::string error;
  if (!LoadBoardConfig(argv[1], config, error)) return Fail(error);
  ApplyUmask(config.umask);  // before the command makes any file
  // These two actions must return before the area is looked up, because they take no further word
  // and argv[3] would be the null pointer that ends argv.
  if (command == "areas") return ListAreas(config);
  if (command == "check") return CheckAreas(config);
  // The pointer found is used with config until the action returns, so config must stay alive and
  // unchanged until then.
  const AreaConfig* area = FindArea(config, StoredText(config, argv[3]));
  if (!area) return Fail("no area " + std::string(argv[3]) + " (give its number or its tag)");
  if (command == "list") return ListMessages(config, *area);
  if (command == "show") return ShowMessage(config, *area, argv[4]);
  if (command == "repair") return RepairArea(config, *area);
  // Only post is left at this point. An action added to kActions needs its own branch above, or it
  // would be run as a post. The four words skipped are argv[0], the board.cfg, the action and the
  // area.
  return PostFromFile(config, *area, argc - 4, argv + 4);
}

}  // namespace board
