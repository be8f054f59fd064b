// The board's message areas over JAM bases: what the message-base services
// answer. The base of the area being read stays open between calls; each
// pass over an area (its last-read pointer, then "the first message above
// n") first looks whether another node or program changed the base, and
// the messages that follow are read from what the reader already knows
// (readers take no lock). Writes go through the JAM writer under the base's
// lock.
#include "board/msgbase/message_base.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_lock.h"
#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/posted_record.h"

namespace board {
namespace {

// The largest work file that is posted as one message.
constexpr long kMaxPostedText = 16L << 20;

// Copies text into a zero-ended field of size bytes, cut to fit.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Now as JAM keeps dates: seconds since 1970 in local time.
uint32_t LocalSecondsNow() {
  std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  return static_cast<uint32_t>(now + fields.tm_gmtoff);
}

// The MSGID serial: time-based, and never the same twice on this board,
// whichever node or area posts. The last serial given is kept in
// msgserial.dat in the board directory, changed under its lock.
constexpr const char* kSerialFile = "msgserial.dat";

bool NextMsgIdSerial(const std::string& boardDirectory, uint32_t& serial, std::string& error) {
  jam::File file;
  if (!file.Open(boardDirectory + kSerialFile, O_RDWR | O_CREAT)) {
    error = file.Path() + ": cannot open: " + std::strerror(errno);
    return false;
  }
  jam::Lock lock;
  jam::Status status = lock.Acquire(file);
  uint32_t last = 0;
  if (status.ok() && file.Size() >= 4) status = file.ReadAt(0, &last, sizeof last);
  serial = std::max(last + 1, static_cast<uint32_t>(std::time(nullptr)));
  if (status.ok()) status = file.WriteAt(0, &serial, sizeof serial);
  if (!status.ok()) error = status.message();
  return status.ok();
}

// Lines of the work file end with CR LF or LF; JAM keeps a single CR.
std::string ToStoredText(const std::string& text) {
  std::string stored;
  stored.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    stored += (c == '\n') ? '\r' : c;
  }
  return stored;
}

// Stored CR line ends become CR LF; zero bytes (padding some programs
// leave) are dropped, since the door's text ends at the first zero. A CR LF
// pair is never cut in half.
size_t ToDoorText(const std::string& stored, char* out, size_t room) {
  size_t length = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == '\0') continue;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
      if (room - length < 2) break;
      out[length++] = '\r';
      out[length++] = '\n';
      continue;
    }
    if (length == room) break;
    out[length++] = c;
  }
  return length;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  char chunk[8192];
  size_t got;
  bool tooLong = false;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, got);
    if (static_cast<long>(bytes.size()) > kMaxPostedText) {
      tooLong = true;
      break;
    }
  }
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLong) error = path + ": text too long to post";
  if (failed) error = path + ": read failed";
  return !tooLong && !failed;
}

jam::Subfield Field(uint16_t id, std::string_view data, size_t maxLength) {
  return jam::Subfield{id, 0, std::string(data.substr(0, maxLength))};
}

}  // namespace

struct MessageBase::Impl {
  explicit Impl(const BoardConfig& config)
      : networkAddress(config.networkAddress),
        boardDirectory(config.boardDirectory),
        posted(config.boardDirectory + kPostedRecordFile) {}

  std::vector<AreaConfig> areas;
  std::vector<int> slotOfArea;   // area number -> index in areas, -1 when none
  std::string networkAddress;
  std::string boardDirectory;
  PostedRecord posted;
  std::string error;

  const AreaConfig* Find(uint16_t number) const {
    if (number == 0 || number > kMaxAreas) return nullptr;
    int slot = slotOfArea[number];
    return slot < 0 ? nullptr : &areas[static_cast<size_t>(slot)];
  }

  // The base of the area read last, kept open, and the message read last.
  uint16_t openArea = 0;
  jam::Reader reader;
  jam::Message message;
  bool haveMessage = false;
  std::string text;  // the stored text of the message read last

  // The reader of an area's base; null (with error set) when the area is
  // unknown or its base is damaged. A missing base opens empty. A new pass
  // over the area looks for changes first.
  jam::Reader* ReaderFor(uint16_t number, bool newPass) {
    const AreaConfig* area = Find(number);
    if (!area) {
      error = "no area " + std::to_string(number);
      return nullptr;
    }
    jam::Status status;
    if (openArea != number) {
      openArea = 0;
      haveMessage = false;
      status = reader.Open(area->basePath);
    } else if (newPass) {
      haveMessage = false;
      status = reader.Refresh();
    }
    if (!status.ok()) {
      error = status.message();
      openArea = 0;  // opened anew next time
      return nullptr;
    }
    openArea = number;
    return &reader;
  }

  // The first message above `above`, from the reader as it stands; it
  // becomes the message read last.
  bool FindAbove(jam::Reader& from, MessageHeader& header, uint16_t area, uint32_t above);

  // After the board wrote to an area itself, the next read opens it anew.
  void Written(uint16_t number) {
    if (openArea == number) openArea = 0;
  }

  bool Fail(const jam::Status& status) {
    if (!status.ok()) error = status.message();
    return !status.ok();
  }

  const AreaConfig* PostingArea(uint16_t area, const std::string& msgtmpPath, std::string& storedText);
  jam::Status Add(const AreaConfig& config, const std::string& from, const std::string& to,
                  const std::string& subject, bool isPrivate, std::string storedText,
                  uint32_t& number);
};

MessageBase::MessageBase(const BoardConfig& config) : impl_(std::make_unique<Impl>(config)) {
  impl_->slotOfArea.assign(kMaxAreas + 1, -1);
  for (const AreaConfig& area : config.areas) {
    if (area.number < 1 || area.number > kMaxAreas || impl_->slotOfArea[area.number] >= 0) continue;
    impl_->slotOfArea[area.number] = static_cast<int>(impl_->areas.size());
    impl_->areas.push_back(area);
  }
}

MessageBase::~MessageBase() = default;

namespace {
// The key an area without one reports; no caller's key is ever this.
constexpr uint16_t kNoPrivateMailKey = 0xFFFF;
}  // namespace

bool MessageBase::ReadArea(uint16_t number, AreaRecord& record) const {
  const AreaConfig* area = impl_->Find(number);
  if (!area) return false;
  record = AreaRecord{};
  record.areaNumber = number;
  CopyField(record.name, area->name);
  record.messageKind = area->messageKind;
  record.areaFlags = static_cast<uint8_t>((area->netmail ? kAreaFlagNetmail : 0) |
                                          (area->network ? kAreaFlagNetwork : 0));
  record.accessLevel = area->accessLevel;
  record.accessFlags = area->accessFlags;
  // An area without a key of its own gives nobody the private mail of
  // others: callers start with key 0, so 0 must not open it.
  record.privateMailKey = area->privateMailKey != 0 ? area->privateMailKey : kNoPrivateMailKey;
  CopyField(record.qwkTag, area->qwkTag);
  return true;
}

uint32_t MessageBase::GetLastRead(uint16_t area, uint32_t userNumber, const std::string&) {
  jam::Reader* reader = impl_->ReaderFor(area, true);
  if (!reader) return 0;
  jam::LastReadRecord record{};
  bool found = false;
  if (impl_->Fail(reader->FindLastRead(userNumber, record, found)) || !found) return 0;
  return record.lastReadMsg;
}

bool MessageBase::SetLastRead(uint16_t area, uint32_t userNumber, const std::string& userName,
                              uint32_t value) {
  const AreaConfig* config = impl_->Find(area);
  if (!config) {
    impl_->error = "no area " + std::to_string(area);
    return false;
  }
  impl_->Written(area);
  return !impl_->Fail(jam::WriteLastRead(config->basePath, userNumber, jam::LowerCaseCrc(userName),
                                         value, LocalSecondsNow()));
}

namespace {

// The data of the first subfield with that id, without a copy.
std::string_view FieldOf(const jam::Message& message, uint16_t loId) {
  for (const jam::Subfield& field : message.subfields)
    if (field.loId == loId) return field.data;
  return {};
}

void FillHeader(const jam::Message& message, uint16_t area, MessageHeader& header) {
  header = MessageHeader{};
  header.number = message.fixed.messageNumber;
  CopyField(header.from, FieldOf(message, jam::kSenderName));
  CopyField(header.to, FieldOf(message, jam::kReceiverName));
  CopyField(header.subject, FieldOf(message, jam::kSubject));
  header.attributes = (message.fixed.attribute & jam::kAttrPrivate) ? kMessagePrivate : 0;
  // The stored seconds are local time already: their UTC fields are local.
  std::time_t written = static_cast<std::time_t>(message.fixed.dateWritten);
  std::tm fields{};
  gmtime_r(&written, &fields);
  header.date[0] = static_cast<uint8_t>(fields.tm_mday);
  header.date[1] = static_cast<uint8_t>(fields.tm_mon + 1);
  header.date[2] = static_cast<uint8_t>(fields.tm_year);
  header.time[0] = static_cast<uint8_t>(fields.tm_hour);
  header.time[1] = static_cast<uint8_t>(fields.tm_min);
  header.time[2] = static_cast<uint8_t>(fields.tm_sec);
  header.area = area;
}

}  // namespace

bool MessageBase::Impl::FindAbove(jam::Reader& from, MessageHeader& header, uint16_t area,
                                  uint32_t above) {
  haveMessage = false;
  bool found = false;
  if (Fail(from.FindAbove(above, message, found)) || !found) return false;
  haveMessage = true;
  FillHeader(message, area, header);
  return true;
}

bool MessageBase::ReadMessage(MessageHeader& header, uint16_t area, uint32_t above) {
  jam::Reader* reader = impl_->ReaderFor(area, true);
  return reader && impl_->FindAbove(*reader, header, area, above);
}

bool MessageBase::ReadNextMessage(MessageHeader& header, uint16_t area) {
  jam::Reader* reader = impl_->ReaderFor(area, false);
  return reader && impl_->FindAbove(*reader, header, area, header.number);
}

void MessageBase::MessageText(const MessageHeader& header, char* text, int size) {
  if (!text) return;
  text[0] = '\0';
  if (size <= 0) return;
  Impl& impl = *impl_;
  jam::Reader* reader = impl.ReaderFor(header.area, false);
  if (!reader) return;
  // The header the door hands back is mostly the one just read.
  if (!impl.haveMessage || impl.message.fixed.messageNumber != header.number) {
    impl.haveMessage = false;
    bool present = false;
    if (impl.Fail(reader->ReadNumber(header.number, impl.message, present))) return;
    if (!present) {
      impl.error = "no message " + std::to_string(header.number) + " in area " +
                   std::to_string(header.area);
      return;
    }
    impl.haveMessage = true;
  }
  // Each stored byte gives at least one byte for the door, but for zeros.
  uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(int64_t{size} + 256, jam::kMaxTextBytes));
  if (impl.Fail(reader->ReadText(impl.message.fixed, impl.text, wanted))) return;
  size_t length = ToDoorText(impl.text, text, static_cast<size_t>(size));
  text[length] = '\0';
}

// The area and the stored text of a post; null (error set) when either is
// missing.
const AreaConfig* MessageBase::Impl::PostingArea(uint16_t area, const std::string& msgtmpPath,
                                                 std::string& storedText) {
  const AreaConfig* config = Find(area);
  if (!config) {
    error = "no area " + std::to_string(area);
    return nullptr;
  }
  std::string text;
  if (!ReadWholeFile(msgtmpPath, text, error)) return nullptr;
  storedText = ToStoredText(text);
  return config;
}

// Writes one message: sender, receiver, subject, date, private bit, the
// area's type bits and, in a network area, an origin and a MSGID.
jam::Status MessageBase::Impl::Add(const AreaConfig& config, const std::string& from,
                                   const std::string& to, const std::string& subject,
                                   bool isPrivate, std::string storedText, uint32_t& number) {
  jam::NewMessage message;
  message.subfields.push_back(Field(jam::kSenderName, from, jam::kMaxNameLength));
  message.subfields.push_back(Field(jam::kReceiverName, to, jam::kMaxNameLength));
  message.subfields.push_back(Field(jam::kSubject, subject, jam::kMaxSubjectLength));
  message.toCrc = jam::LowerCaseCrc(message.subfields[1].data);
  message.dateWritten = LocalSecondsNow();
  message.attribute = jam::kAttrLocal | (isPrivate ? jam::kAttrPrivate : 0);
  if (config.netmail) {
    message.attribute |= jam::kAttrTypeNet;
  } else if (config.network) {
    message.attribute |= jam::kAttrTypeEcho;
    // Hex digits in lower case, so the id's CRC is the same whether or not
    // a reader lower-cases it first.
    uint32_t serialNumber = 0;
    std::string serialError;
    if (!NextMsgIdSerial(boardDirectory, serialNumber, serialError))
      return jam::Status::Error(serialError);
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08x", serialNumber);
    std::string msgId = networkAddress + " " + serial;
    message.subfields.push_back(Field(jam::kOriginAddress, networkAddress, 100));
    message.subfields.push_back(Field(jam::kMsgId, msgId, 100));
    message.msgIdCrc = jam::LowerCaseCrc(message.subfields.back().data);
  } else {
    message.attribute |= jam::kAttrTypeLocal;
  }
  message.text = std::move(storedText);
  return jam::AddMessages(config.basePath, {message}, message.dateWritten, number);
}

long MessageBase::PostMessage(const std::string& from, const std::string& to,
                              const std::string& subject, uint16_t area, bool isPrivate,
                              const std::string& msgtmpPath) {
  std::string text;
  if (!ReadWholeFile(msgtmpPath, text, impl_->error)) return -1;
  return PostText(from, to, subject, area, isPrivate, text);
}

long MessageBase::PostText(const std::string& from, const std::string& to,
                           const std::string& subject, uint16_t area, bool isPrivate,
                           const std::string& text) {
  const AreaConfig* config = impl_->Find(area);
  if (!config) {
    impl_->error = "no area " + std::to_string(area);
    return -1;
  }
  if (static_cast<long>(text.size()) > kMaxPostedText) {
    impl_->error = "text too long to post";
    return -1;
  }
  impl_->Written(area);
  uint32_t number = 0;
  if (impl_->Fail(impl_->Add(*config, from, to, subject, isPrivate, ToStoredText(text), number)))
    return -1;
  return static_cast<long>(number);
}

MessageBase::ReplyPosted MessageBase::PostReply(uint16_t userNumber, const std::string& from,
                                                const std::string& to, const std::string& subject,
                                                uint16_t area, bool isPrivate,
                                                const std::string& msgtmpPath) {
  std::string text;
  const AreaConfig* config = impl_->PostingArea(area, msgtmpPath, text);
  if (!config) return {};
  impl_->Written(area);
  PostKey key = MakePostKey(area, from, to, subject, text);
  uint32_t number = 0;
  bool earlier = false;
  jam::Status status = impl_->posted.PostOnce(
      userNumber, key, config->basePath,
      [&](uint32_t& posted) {
        return impl_->Add(*config, from, to, subject, isPrivate, std::move(text), posted);
      },
      number, earlier);
  if (impl_->Fail(status)) return {};
  return {static_cast<long>(number), earlier};
}

const std::string& MessageBase::LastError() const { return impl_->error; }

}  // namespace board
