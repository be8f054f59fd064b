#include "board/msgbase/msgbase_command.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "board/config/board_config.h"
#include "board/jam/jam_format.h"
#include "board/jam/jam_reader.h"
#include "board/msgbase/message_base.h"

namespace board {
namespace {

constexpr const char* kUsage =
    "usage: velquin-board msgbase <board.cfg> areas | list <area> | show <area> <number> | "
    "post <area> --from NAME --to NAME --subject TEXT [--private] --file FILE";

int Fail(const std::string& message) {
  std::fprintf(stderr, "velquin-board msgbase: %s\n", message.c_str());
  return 1;
}

bool ParseNumber(std::string_view text, uint32_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Texts that others typed are shown with control bytes made visible, so a
// message cannot move the cursor or reprogram the sysop's terminal.
std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 && c != '\t') || byte == 0x7F ? '?' : c;
  }
  return shown;
}

std::string Kind(const AreaConfig& area) {
  if (area.netmail) return "netmail";
  if (area.network) return "network";
  return "local";
}

std::string DateText(uint32_t localSeconds) {
  std::time_t moment = static_cast<std::time_t>(localSeconds);
  std::tm fields{};
  gmtime_r(&moment, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
  return text;
}

const AreaConfig* FindArea(const BoardConfig& config, std::string_view text) {
  uint32_t number = 0;
  if (!ParseNumber(text, number)) return nullptr;
  for (const AreaConfig& area : config.areas)
    if (static_cast<uint32_t>(area.number) == number) return &area;
  return nullptr;
}

int ListAreas(const BoardConfig& config) {
  std::printf("%5s  %-8s  %-30s  %-7s  %5s  %8s\n", "Area", "Tag", "Name", "Kind", "Level", "Messages");
  for (const AreaConfig& area : config.areas) {
    jam::Reader reader;
    jam::Status status = reader.Open(area.basePath);
    std::string count = !status.ok() ? "damaged" : std::to_string(reader.Base().activeMsgs);
    std::printf("%5d  %-8s  %-30s  %-7s  %5u  %8s\n", area.number, Printable(area.qwkTag).c_str(),
                Printable(area.name).c_str(), Kind(area).c_str(), area.accessLevel, count.c_str());
    if (!status.ok()) std::fprintf(stderr, "velquin-board msgbase: %s\n", status.message().c_str());
  }
  return 0;
}

int ListMessages(const AreaConfig& area) {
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
    std::printf("%6u  %s  %c  %-20s -> %-20s  %s\n", fixed.messageNumber,
                DateText(fixed.dateWritten).c_str(), (fixed.attribute & jam::kAttrPrivate) ? 'P' : ' ',
                Printable(message.Find(jam::kSenderName)).c_str(),
                Printable(message.Find(jam::kReceiverName)).c_str(),
                Printable(message.Find(jam::kSubject)).c_str());
    above = fixed.messageNumber;
  }
  return 0;
}

int ShowMessage(const AreaConfig& area, std::string_view numberText) {
  uint32_t number = 0;
  if (!ParseNumber(numberText, number)) return Fail("not a message number: " + std::string(numberText));
  jam::Reader reader;
  if (jam::Status status = reader.Open(area.basePath); !status.ok()) return Fail(status.message());
  jam::Message message;
  bool present = false;
  if (jam::Status status = reader.ReadNumber(number, message, present); !status.ok())
    return Fail(status.message());
  if (!present) return Fail("area " + std::to_string(area.number) + " has no message " + std::string(numberText));
  std::string text;
  if (jam::Status status = reader.ReadText(message.fixed, text); !status.ok()) return Fail(status.message());

  std::printf("Message: %u%s\n", number, (message.fixed.attribute & jam::kAttrPrivate) ? " (private)" : "");
  std::printf("Date:    %s\n", DateText(message.fixed.dateWritten).c_str());
  std::printf("From:    %s\n", Printable(message.Find(jam::kSenderName)).c_str());
  std::printf("To:      %s\n", Printable(message.Find(jam::kReceiverName)).c_str());
  std::printf("Subject: %s\n", Printable(message.Find(jam::kSubject)).c_str());
  if (std::string id = message.Find(jam::kMsgId); !id.empty()) std::printf("MSGID:   %s\n", Printable(id).c_str());
  std::printf("\n");
  // Stored lines end with CR; the sysop's terminal wants LF.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    std::printf("%s\n", Printable(std::string_view(text).substr(start, end - start)).c_str());
    start = end + 1;
  }
  return 0;
}

int PostFromFile(const BoardConfig& config, const AreaConfig& area, int argc, char** argv) {
  std::string from, to, subject, file;
  bool isPrivate = false;
  struct Option { const char* name; std::string* value; };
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
    if (!option) return Fail("unknown option: " + std::string(word));
    if (i + 1 >= argc) return Fail(std::string(word) + " needs a value");
    *option->value = argv[++i];
  }
  for (const Option& option : options)
    if (option.value->empty()) return Fail(std::string(option.name) + " is missing");

  MessageBase base(config);
  long number = base.PostMessage(from, to, subject, static_cast<uint16_t>(area.number), isPrivate, file);
  if (number < 0) return Fail(base.LastError());
  std::printf("Posted message %ld in area %d\n", number, area.number);
  return 0;
}

}  // namespace

int RunMessageBaseCommand(int argc, char** argv) {
  if (argc < 3) return Fail(kUsage);
  BoardConfig config;
  std::string error;
  if (!LoadBoardConfig(argv[1], config, error)) return Fail(error);
  std::string_view command = argv[2];
  if (command == "areas" && argc == 3) return ListAreas(config);

  if (argc < 4) return Fail(kUsage);
  const AreaConfig* area = FindArea(config, argv[3]);
  if (!area) return Fail("no area " + std::string(argv[3]));
  if (command == "list" && argc == 4) return ListMessages(*area);
  if (command == "show" && argc == 5) return ShowMessage(*area, argv[4]);
  if (command == "post") return PostFromFile(config, *area, argc - 4, argv + 4);
  return Fail(kUsage);
}

}  // namespace board
