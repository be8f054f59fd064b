// A JAM base made of fuzzed files: the input is the .jhr, .jdx, .jdt and
// .jlr files, parted by the piece mark (an empty piece: the file is
// missing). The board's reader opens the base, reads every slot, walks the
// messages as the packet builder does and reads their texts and the
// last-read records; the message-base services read it as the door sees it;
// then a last-read pointer and a message are written into it.
//
// Beyond the sanitizers: a damaged base gives errors, never a wrong answer.
// The walk of "the first message above n" finds the same messages as slot
// by slot; a text reaches the door zero-ended with whole CR LF line ends;
// what the writer says it wrote reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "fuzz/fuzz_support.h"

namespace {

using board::jam::Message;
using board::jam::Reader;

constexpr const char* kExtensions[] = {".jhr", ".jdx", ".jdt", ".jlr"};
constexpr uint32_t kUser = 7;

const std::string& Stem() {
  static const std::string stem = fuzz::ScratchDirectory() + "base";
  return stem;
}

// Message numbers as a walk slot by slot finds them, up to the first error.
std::vector<uint32_t> NumbersBySlot(const Reader& reader) {
  std::vector<uint32_t> numbers;
  for (uint32_t slot = 0; slot < reader.SlotCount(); ++slot) {
    uint32_t number = reader.Base().baseMsgNum + slot;
    Message message;
    bool present = false;
    if (!reader.ReadNumber(number, message, present).ok()) break;
    if (!present) continue;
    numbers.push_back(number);
    std::string text;
    if (reader.ReadText(message.fixed, text, 100).ok())
      fuzz::Require(text.size() <= 100, "a text read is cut to the size asked for");
    reader.ReadText(message.fixed, text);
  }
  return numbers;
}

// The same, as the packet builder walks: the first message above the last one.
std::vector<uint32_t> NumbersByWalk(const Reader& reader) {
  std::vector<uint32_t> numbers;
  Message message;
  bool found = false;
  for (uint32_t above = 0; reader.FindAbove(above, message, found).ok() && found;
       above = message.fixed.messageNumber) {
    fuzz::Require(message.fixed.messageNumber > above, "the walk moves on");
    numbers.push_back(message.fixed.messageNumber);
  }
  return numbers;
}

bool SoundDoorText(const char* text, int size) {
  int length = 0;
  while (length <= size && text[length] != '\0') ++length;
  if (length > size) return false;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\r' && text[i + 1] != '\n') return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

// The message-base services over the base, as area 1.
void ReadAsTheDoor() {
  board::BoardConfig config;
  config.boardDirectory = fuzz::ScratchDirectory();
  board::AreaConfig area;
  area.number = 1;
  area.basePath = Stem();
  config.areas.push_back(area);
  board::MessageBase base(config);
  base.GetLastRead(1, kUser, "Demo Caller");
  MessageHeader header{};
  std::vector<char> text(10240);
  int messages = 0;
  for (bool found = base.ReadMessage(header, 1, 0); found && messages < 64;
       found = base.ReadNextMessage(header, 1), ++messages) {
    for (int size : {1, 2, 77, 10239}) {
      base.MessageText(header, text.data(), size);
      fuzz::Require(SoundDoorText(text.data(), size), "a text reaches the door zero-ended, in whole lines");
    }
  }
}

// A last-read pointer and a message written into the base read back.
void WriteIntoTheBase() {
  uint32_t userCrc = board::jam::LowerCaseCrc("Demo Caller");
  if (board::jam::WriteLastRead(Stem(), kUser, userCrc, 42, 0).ok()) {
    Reader reader;
    board::jam::LastReadRecord record{};
    bool found = false;
    if (reader.Open(Stem()).ok() && board::jam::FindLastRead(Stem(), kUser, record, found).ok()) {
      uint32_t lastRead = record.lastReadMsg;
      fuzz::Require(found && lastRead == 42, "a last-read pointer written reads back");
    }
  }
  board::jam::NewMessage message;
  message.subfields.push_back({board::jam::kSenderName, 0, "Demo Caller"});
  message.subfields.push_back({board::jam::kSubject, 0, "Fuzzed"});
  message.text = "Hello\r";
  uint32_t number = 0;
  if (!board::jam::AddMessages(Stem(), {message}, 0, number).ok()) return;
  Reader reader;
  fuzz::Require(reader.Open(Stem()).ok(), "a base written to opens");
  Message added;
  bool present = false;
  fuzz::Require(reader.ReadNumber(number, added, present).ok() && present,
                "a message written reads back");
  std::string text;
  fuzz::Require(reader.ReadText(added.fixed, text).ok() && text == message.text,
                "a message's text written reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> files = fuzz::Pieces(data, size, 4);
  for (size_t i = 0; i < files.size(); ++i) {
    std::string path = Stem() + kExtensions[i];
    if (files[i].empty())
      fuzz::RemoveFile(path);
    else
      fuzz::WriteFile(path, files[i]);
  }

  Reader reader;
  if (reader.Open(Stem()).ok()) {
    fuzz::Require(NumbersBySlot(reader) == NumbersByWalk(reader),
                  "the walk finds the messages the slots hold");
    board::jam::LastReadRecord record{};
    bool found = false;
    for (uint32_t user : {0u, 1u, kUser, 0xFFFFFFFFu}) board::jam::FindLastRead(Stem(), user, record, found);
  }
  ReadAsTheDoor();
  WriteIntoTheBase();
  return 0;
}
