// The board's message areas over JAM bases: what the message-base services
// answer. The base of the area being read stays open between calls; each
// pass over an area ("the first message above n") first looks whether
// another node or program changed the base, and the messages that follow
// are read from what the reader already knows (readers take no lock). A
// last-read pointer is read from the area's last-read file alone, a first
// pass into an area with nothing new reads its base header alone (and the
// size of its index), and the texts are opened only once a pass finds a
// message. Writes go through the JAM writer under the base's lock.
#include "board/msgbase/message_base.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/echomail.h"
#include "board/msgbase/msgid_serial.h"
#include "board/msgbase/posted_record.h"
#include "host/control_bytes.h"

namespace board {
namespace {

// The largest work file that is posted as one message.
constexpr long kMaxPostedText = 16L << 20;

// Copies text into a zero-ended field of size bytes (at least 1), cut to fit.
void CopyText(char* field, size_t size, std::string_view text) {
  size_t length = std::min(text.size(), size - 1);
  if (length > 0) std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  CopyText(field, N, text);
}

// Now as JAM keeps dates: seconds since 1970 in local time.
uint32_t LocalSecondsNow() {
  std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  return static_cast<uint32_t>(now + fields.tm_gmtoff);
}

// How many areas' bases a call keeps open for posting, the last posted to.
constexpr size_t kKeptWriters = 8;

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
// pair is never cut in half. One pass, sixteen bytes looked at together:
// the block is stored whole and the part before its first CR, LF or zero
// kept (while out has room for the whole block), so a line costs a block
// or two.
size_t ToDoorText(std::string_view stored, char* out, size_t room) {
  size_t length = 0;
  size_t at = 0;
  const size_t end = stored.size();
  // The byte at `at` is a CR, LF or zero: its line end (or nothing) goes out.
  // False when there is no room for it.
  auto lineEnd = [&] {
    const char c = stored[at++];
    if (c == '\r' && at < end && stored[at] == '\n') ++at;
    if (c == '\0') return true;
    if (room - length < 2) return false;
    out[length++] = '\r';
    out[length++] = '\n';
    return true;
  };
#if defined(__SSE2__)
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (at < end && room - length >= 16) {
    // The text's last bytes, fewer than a block, are looked at in a copy;
    // the bits of the bytes past the text are kept out.
    const size_t valid = std::min<size_t>(end - at, 16);
    alignas(16) char last[16] = {};
    const char* from = stored.data() + at;
    if (valid < 16) from = static_cast<const char*>(std::memcpy(last, from, valid));
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int special = _mm_movemask_epi8(
                            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, carriageReturn),
                                                      _mm_cmpeq_epi8(block, lineFeed)),
                                         _mm_cmpeq_epi8(block, zero))) &
                        static_cast<int>((1u << valid) - 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), block);
    if (special == 0) {
      length += valid;
      at += valid;
      continue;
    }
    const size_t plain = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(special)));
    length += plain;
    at += plain;
    if (!lineEnd()) return length;
  }
#endif
  while (at < end) {
    const char c = stored[at];
    if (c == '\r' || c == '\n' || c == '\0') {
      if (!lineEnd()) break;
      continue;
    }
    if (length == room) break;  // no room left
    out[length++] = c;
    ++at;
  }
  return length;
}

jam::Subfield Field(uint16_t id, std::string_view data, size_t maxLength) {
  return jam::Subfield{id, 0, std::string(data.substr(0, maxLength))};
}

// A name or subject that a caller or the sysop gave, as stored: its
// control bytes would reach other callers' packets and other programs raw.
jam::Subfield NameField(uint16_t id, std::string_view given, size_t maxLength) {
  return Field(id, ReplaceControlBytes(given, '?'), maxLength);
}

}  // namespace

bool AlwaysPrivate(const AreaConfig& area) { return area.messageKind == 1; }

bool IsPrivateMail(const AreaConfig& area, uint32_t jamAttribute) {
  return (jamAttribute & jam::kAttrPrivate) != 0 || AlwaysPrivate(area);
}

bool ReadTextToPost(const std::string& path, std::string& bytes, std::string& error) {
  jam::File file;
  if (!file.Open(path, O_RDONLY)) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(file.Descriptor(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = path + ": read failed: " + std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    bytes.append(chunk, static_cast<size_t>(got));
    if (static_cast<long>(bytes.size()) > kMaxPostedText) {
      error = path + ": text too long to post";
      return false;
    }
  }
}

struct MessageBase::Impl {
  explicit Impl(const BoardConfig& config)
      : networkAddress(config.networkAddress),
        boardDirectory(config.boardDirectory),
        boardName(config.boardName),
        fidonet(config.fidonet),
        posted(config.boardDirectory + kPostedRecordFile),
        serials(config.boardDirectory, config.seqDirectory) {}

  std::vector<AreaConfig> areas;
  std::vector<int> slotOfArea;   // area number -> index in areas, -1 when none
  std::string networkAddress;
  std::string boardDirectory;
  std::string boardName;
  bool fidonet;
  PostedRecord posted;
  MsgIdSerials serials;
  std::string error;

  const AreaConfig* Find(uint16_t number) const {
    if (number == 0 || number > kMaxAreas) return nullptr;
    int slot = slotOfArea[number];
    return slot < 0 ? nullptr : &areas[static_cast<size_t>(slot)];
  }

  // The area of that number; null, with error set, when there is none.
  const AreaConfig* FindOrFail(uint16_t number) {
    const AreaConfig* area = Find(number);
    if (!area) error = "no area " + std::to_string(number);
    return area;
  }

  // The base of the area read last, kept open, and the message read last.
  uint16_t openArea = 0;
  jam::Reader reader;
  jam::Message message;
  bool haveMessage = false;

  // Has reader open on an area's base; false (with error set) when the
  // area is unknown or its base is damaged. A missing base opens empty. A
  // new pass over the area looks for changes first.
  // Opens an area for reading, or (a new pass) looks whether its base
  // changed. With `above` given, a first look into the area that finds
  // nothing above that number, by its base header and index size alone,
  // opens nothing more and is false, with no error.
  bool OpenArea(uint16_t number, bool newPass, const uint32_t* above = nullptr) {
    const AreaConfig* area = FindOrFail(number);
    if (!area) return false;
    jam::Status status;
    bool nothing = false;
    if (openArea != number) {
      openArea = 0;
      haveMessage = false;
      status = above ? reader.OpenAbove(area->basePath, *above, jam::TextFile::kWhenFirstNeeded, nothing)
                     : reader.Open(area->basePath, jam::TextFile::kWhenFirstNeeded);
    } else if (newPass) {
      haveMessage = false;
      status = reader.Refresh();
    }
    if (!status.ok()) {
      error = status.message();
      openArea = 0;  // opened anew next time
      return false;
    }
    if (nothing) return false;
    openArea = number;
    return true;
  }

  // The first message of the area above `above`, read from the area's base
  // (a new pass: as it stands now); it becomes the message read last.
  bool FindAbove(MessageHeader& header, uint16_t area, uint32_t above, bool newPass);
  // Has header's message read into `message`, from its area's base in
  // reader; false (error set) when it is gone.
  bool ReadMessageOf(const MessageHeader& header);

  // After the board wrote to an area itself, the next read opens it anew.
  void Written(uint16_t number) {
    if (openArea == number) openArea = 0;
  }

  // What GetLastRead last found of a caller's pointer in each area, as the
  // last-read file held it then; forgotten once this base writes it.
  struct PointerAsRead {
    uint32_t userNumber = 0;
    bool found = false;
    jam::LastReadRecord record{};
  };
  std::unordered_map<uint16_t, PointerAsRead> pointersRead;

  // The bases posted to last, kept open for the call; the latest at the end.
  struct KeptWriter {
    int area;
    jam::Writer writer;
  };
  std::vector<KeptWriter> writers;

  // What posts keep between the replies of a call (KeepLocksBetweenReplies).
  bool keepBetweenReplies = false;
  bool holding = false;  // a post may have kept something
  bool posting = false;  // a reply's post is under way
  jam::LockAfter AfterPost() const {
    return keepBetweenReplies ? jam::LockAfter::kKeep : jam::LockAfter::kLetGo;
  }
  void LetGo() {
    if (!holding) return;
    for (KeptWriter& kept : writers) kept.writer.LetGo();
    serials.LetGo();
    posted.LetGo();
    if (!posting) holding = false;
  }
  // A post into one area first lets go of the bases of the others, so
  // that it holds no base while it waits for another's lock.
  void LetGoOfOtherAreas(int area) {
    for (KeptWriter& kept : writers)
      if (kept.area != area) kept.writer.LetGo();
  }

  jam::Writer* FindWriter(int area) {
    for (KeptWriter& kept : writers)
      if (kept.area == area) return &kept.writer;
    return nullptr;
  }

  jam::Writer& WriterFor(int area) {
    auto kept = std::find_if(writers.begin(), writers.end(),
                             [area](const KeptWriter& each) { return each.area == area; });
    if (kept != writers.end()) {
      std::rotate(kept, kept + 1, writers.end());
    } else {
      if (writers.size() == kKeptWriters) writers.erase(writers.begin());
      writers.push_back(KeptWriter{area, jam::Writer()});
    }
    return writers.back().writer;
  }

  bool Fail(const jam::Status& status) {
    if (!status.ok()) error = status.message();
    return !status.ok();
  }

  jam::Status Add(const AreaConfig& config, const std::string& from, const std::string& to,
                  const std::string& subject, bool isPrivate, std::string storedText,
                  uint32_t& number, uint32_t answered = 0,
                  jam::LockAfter after = jam::LockAfter::kLetGo);
};

MessageBase::MessageBase(const BoardConfig& config) : impl_(std::make_unique<Impl>(config)) {
  impl_->slotOfArea.assign(kMaxAreas + 1, -1);
  for (const AreaConfig& area : config.areas) {
    if (area.number < 1 || area.number > kMaxAreas || impl_->slotOfArea[area.number] >= 0) continue;
    impl_->slotOfArea[area.number] = static_cast<int>(impl_->areas.size());
    impl_->areas.push_back(area);
    known_.set(static_cast<size_t>(area.number));
  }
}

MessageBase::~MessageBase() = default;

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

// Only the area's last-read file is read: the pass over the area that
// follows looks at its base.
uint32_t MessageBase::GetLastRead(uint16_t area, uint32_t userNumber, const std::string&) {
  impl_->LetGo();
  const AreaConfig* config = impl_->FindOrFail(area);
  if (!config) return 0;
  jam::LastReadRecord record{};
  bool found = false;
  if (impl_->Fail(jam::FindLastRead(config->basePath, userNumber, record, found))) {
    impl_->pointersRead.erase(area);
    return 0;
  }
  impl_->pointersRead[area] = {userNumber, found, record};
  return found ? record.lastReadMsg : 0;
}

// A pointer whose record already holds what the write would put there (at
// a packet's commit, every area without new messages) is not written: the
// write would take the base's lock for the same 16 bytes. When the pointer
// is set to what this base read of it last and has not written since, the
// record is not even read again: the commit after a packet (every selected
// area, thousands on some boards) then costs nothing for an area the
// packet took nothing from. Neither look takes the lock, so another
// program's change of the same record made meanwhile stands either way, as
// it does when it comes right after the look. When what this base read
// differs from the new value (an area the packet took messages from), the
// record is not looked at again either: the look could find only another
// program's change to this very value, over which the write puts the same
// bytes.
bool MessageBase::SetLastRead(uint16_t area, uint32_t userNumber, const std::string& userName,
                              uint32_t value) {
  impl_->LetGo();
  const AreaConfig* config = impl_->FindOrFail(area);
  if (!config) return false;
  const uint32_t userCrc = jam::LowerCaseCrc(userName);
  auto holds = [&](const jam::LastReadRecord& stored) {
    return stored.userCrc == userCrc && stored.lastReadMsg == value && stored.highReadMsg >= value;
  };
  auto read = impl_->pointersRead.find(area);
  const bool readByThisCall = read != impl_->pointersRead.end() && read->second.userNumber == userNumber;
  if (readByThisCall && read->second.found && holds(read->second.record)) return true;
  jam::LastReadRecord stored{};
  bool found = false;
  if (!readByThisCall && jam::FindLastRead(config->basePath, userNumber, stored, found).ok() &&
      found && holds(stored))
    return true;
  impl_->Written(area);
  impl_->pointersRead.erase(area);
  return !impl_->Fail(jam::WriteLastRead(config->basePath, userNumber, userCrc, value, LocalSecondsNow()));
}

namespace {

// The calendar fields of seconds since 1970, as gmtime_r gives them, by
// arithmetic alone (the proleptic Gregorian calendar; days counted from
// 1 March of year 0, so that the leap day ends each year).
struct CalendarTime {
  int year, month, day, hour, minute, second;  // month and day from 1
};

CalendarTime CalendarOf(uint32_t seconds) {
  CalendarTime time{};
  time.second = static_cast<int>(seconds % 60);
  time.minute = static_cast<int>(seconds / 60 % 60);
  time.hour = static_cast<int>(seconds / 3600 % 24);
  const int64_t days = seconds / 86400 + 719468;     // from 0000-03-01
  const int64_t era = days / 146097;                 // 400-year cycles
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  time.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  time.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
  return time;
}

void FillHeader(const jam::Message& message, const AreaConfig& area, MessageHeader& header) {
  header = MessageHeader{};
  header.number = message.fixed.messageNumber;
  // The first of each subfield, as Find takes it, in one pass.
  bool from = false, to = false, subject = false;
  for (const jam::Subfield& field : message.subfields) {
    if (field.loId == jam::kSenderName && !from) {
      CopyField(header.from, field.data);
      from = true;
    } else if (field.loId == jam::kReceiverName && !to) {
      CopyField(header.to, field.data);
      to = true;
    } else if (field.loId == jam::kSubject && !subject) {
      CopyField(header.subject, field.data);
      subject = true;
    }
  }
  header.attributes = IsPrivateMail(area, message.fixed.attribute) ? kMessagePrivate : 0;
  // The stored seconds are local time already: their UTC fields are local.
  const CalendarTime written = CalendarOf(message.fixed.dateWritten);
  header.date[0] = static_cast<uint8_t>(written.day);
  header.date[1] = static_cast<uint8_t>(written.month);
  header.date[2] = static_cast<uint8_t>(written.year - 1900);
  header.time[0] = static_cast<uint8_t>(written.hour);
  header.time[1] = static_cast<uint8_t>(written.minute);
  header.time[2] = static_cast<uint8_t>(written.second);
  header.area = static_cast<uint16_t>(area.number);
  header.replyTo = message.fixed.replyTo;
}

}  // namespace

bool MessageBase::Impl::FindAbove(MessageHeader& header, uint16_t area, uint32_t above,
                                  bool newPass) {
  LetGo();  // the reader may close a base whose lock a post kept
  // A first look into an area with nothing above `above` opens no more
  // than its base header.
  if (!OpenArea(area, newPass, newPass ? &above : nullptr)) return false;
  haveMessage = false;
  bool found = false;
  if (Fail(reader.FindAbove(above, message, found)) || !found) return false;
  haveMessage = true;
  FillHeader(message, *Find(area), header);
  return true;
}

bool MessageBase::ReadMessage(MessageHeader& header, uint16_t area, uint32_t above) {
  return impl_->FindAbove(header, area, above, true);
}

bool MessageBase::ReadNextMessage(MessageHeader& header, uint16_t area) {
  return impl_->FindAbove(header, area, header.number, false);
}

bool MessageBase::Impl::ReadMessageOf(const MessageHeader& header) {
  LetGo();
  if (!OpenArea(header.area, false)) return false;
  // The header the door hands back is mostly the one just read.
  if (haveMessage && message.fixed.messageNumber == header.number) return true;
  haveMessage = false;
  bool present = false;
  if (Fail(reader.ReadNumber(header.number, message, present))) return false;
  if (!present) {
    error = "no message " + std::to_string(header.number) + " in area " + std::to_string(header.area);
    return false;
  }
  haveMessage = true;
  return true;
}

void MessageBase::MessageSubject(const MessageHeader& header, char* subject, int size) {
  if (!subject || size <= 0) return;
  subject[0] = '\0';
  if (!impl_->ReadMessageOf(header)) return;
  CopyText(subject, static_cast<size_t>(size), impl_->message.Find(jam::kSubject));
}

void MessageBase::MessageText(const MessageHeader& header, char* text, int size) {
  if (!text) return;
  text[0] = '\0';
  if (size <= 0) return;
  Impl& impl = *impl_;
  if (!impl.ReadMessageOf(header)) return;
  // Each stored byte gives at least one byte for the door, but for zeros.
  uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(int64_t{size} + 256, jam::kMaxTextBytes));
  // Converted from where the reader read it: the stored text is not copied first.
  std::string_view stored;
  if (impl.Fail(impl.reader.ViewText(impl.message.fixed, stored, wanted))) return;
  size_t length = ToDoorText(stored, text, static_cast<size_t>(size));
  text[length] = '\0';
}

namespace {

// A reply to message `answered` of the area: its ReplyTo and, in a network
// area, its REPLYID, when that message is there. It is read over the files
// of the area's writer while that keeps the base's lock: a reader of its
// own would drop the lock as it closed .jhr.
void ThreadUnder(const AreaConfig& config, uint32_t answered, const jam::Writer* writer,
                 jam::NewMessage& message) {
  if (answered == 0) return;
  jam::Reader reader;
  jam::Message original;
  bool present = false;
  jam::Status opened = writer && writer->Holds(config.basePath) ? writer->OpenReaderHeld(reader)
                                                                  : reader.Open(config.basePath);
  if (!opened.ok() || !reader.ReadNumber(answered, original, present).ok() || !present) return;
  message.replyTo = answered;
  const std::string& msgId = original.Find(jam::kMsgId);
  if (!config.network || msgId.empty()) return;
  message.subfields.push_back(Field(jam::kReplyId, msgId, 100));
  message.replyCrc = jam::LowerCaseCrc(message.subfields.back().data);
}

}  // namespace

// Writes one message: sender, receiver, subject, date, private bit (always
// in an always-private area), the area's type bits and, in a network area,
// an origin and a MSGID (and, on a board with fidonet, the end and the
// kludge of echomail); a reply is threaded under the message it answers.
jam::Status MessageBase::Impl::Add(const AreaConfig& config, const std::string& from,
                                   const std::string& to, const std::string& subject,
                                   bool isPrivate, std::string storedText, uint32_t& number,
                                   uint32_t answered, jam::LockAfter after) {
  jam::NewMessage message;
  message.subfields.push_back(NameField(jam::kSenderName, from, jam::kMaxNameLength));
  message.subfields.push_back(NameField(jam::kReceiverName, to, jam::kMaxNameLength));
  message.subfields.push_back(NameField(jam::kSubject, subject, jam::kMaxSubjectLength));
  message.toCrc = jam::LowerCaseCrc(message.subfields[1].data);
  message.dateWritten = LocalSecondsNow();
  isPrivate = isPrivate || AlwaysPrivate(config);
  message.attribute = jam::kAttrLocal | (isPrivate ? jam::kAttrPrivate : 0);
  if (config.netmail) {
    message.attribute |= jam::kAttrTypeNet;
  } else if (config.network) {
    message.attribute |= jam::kAttrTypeEcho;
    // Hex digits in lower case, so the id's CRC is the same whether or not
    // a reader lower-cases it first.
    uint32_t serialNumber = 0;
    if (jam::Status status = serials.Next(serialNumber, after); !status.ok()) return status;
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08x", serialNumber);
    std::string msgId = networkAddress + " " + serial;
    message.subfields.push_back(Field(jam::kOriginAddress, networkAddress, 100));
    message.subfields.push_back(Field(jam::kMsgId, msgId, 100));
    message.msgIdCrc = jam::LowerCaseCrc(message.subfields.back().data);
    if (fidonet) {
      message.subfields.push_back(Field(jam::kKludge, kCharsetKludge, 100));
      // An origin line names the board's address; a board without one has none.
      if (!networkAddress.empty()) EndAsEchomail(storedText, boardName, networkAddress);
    }
  } else {
    message.attribute |= jam::kAttrTypeLocal;
  }
  ThreadUnder(config, answered, FindWriter(config.number), message);
  message.text = std::move(storedText);
  return WriterFor(config.number).Add(config.basePath, {message}, message.dateWritten, number,
                                      jam::kLockTimeout, after);
}

long MessageBase::PostMessage(const std::string& from, const std::string& to,
                              const std::string& subject, uint16_t area, bool isPrivate,
                              const std::string& msgtmpPath) {
  std::string text;
  if (!ReadTextToPost(msgtmpPath, text, impl_->error)) return -1;
  return PostText(from, to, subject, area, isPrivate, text);
}

long MessageBase::PostText(const std::string& from, const std::string& to,
                           const std::string& subject, uint16_t area, bool isPrivate,
                           const std::string& text) {
  impl_->LetGo();
  const AreaConfig* config = impl_->FindOrFail(area);
  if (!config) return -1;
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
                                                const std::string& msgtmpPath, AnsweredMessage answered) {
  std::string text;
  if (!impl_->FindOrFail(area) || !ReadTextToPost(msgtmpPath, text, impl_->error)) return {};
  return PostReplyText(userNumber, from, to, subject, area, isPrivate, std::move(text), answered);
}

MessageBase::ReplyPosted MessageBase::PostReplyText(uint16_t userNumber, const std::string& from,
                                                    const std::string& to, const std::string& subject,
                                                    uint16_t area, bool isPrivate, std::string doorText,
                                                    AnsweredMessage answered) {
  const AreaConfig* config = impl_->FindOrFail(area);
  if (!config) return {};
  if (static_cast<long>(doorText.size()) > kMaxPostedText) {
    impl_->error = "text too long to post";
    return {};
  }
  Impl& impl = *impl_;
  std::string text = ToStoredText(doorText);
  impl.Written(area);
  PostKey key = MakePostKey(area, from, to, subject, text);
  const jam::LockAfter after = impl.AfterPost();
  if (after == jam::LockAfter::kKeep) impl.holding = true;
  struct Posting {
    Impl& impl;
    ~Posting() { impl.posting = false; }
  } posting{impl};
  impl.posting = true;
  impl.LetGoOfOtherAreas(area);
  const std::string& stem = config->basePath;
  PostTarget target{
      [&] {
        uint32_t slots = 0;
        const jam::Writer* writer = impl.FindWriter(area);
        return writer && writer->SlotsHeld(stem, slots) ? slots : NextSlotOnDisk(stem);
      },
      [&](const PostKey& wanted, uint32_t first) {
        // The base is read by its path: what the area's writer keeps goes first.
        if (jam::Writer* writer = impl.FindWriter(area)) writer->LetGo();
        return FindPostInBase(stem, wanted, first);
      },
      [&](uint32_t& posted) {
        return impl.Add(*config, from, to, subject, isPrivate, std::move(text), posted,
                        answered.area == area ? answered.number : 0, after);
      }};
  uint32_t number = 0;
  bool earlier = false;
  jam::Status status = impl.posted.PostOnce(userNumber, key, target, number, earlier, after);
  if (impl.Fail(status)) return {};
  return {static_cast<long>(number), earlier};
}

void MessageBase::KeepLocksBetweenReplies(bool keep) {
  if (!keep) impl_->LetGo();
  impl_->keepBetweenReplies = keep;
}

void MessageBase::LetGo() { impl_->LetGo(); }

const std::string& MessageBase::LastError() const { return impl_->error; }

}  // namespace board
