#include "board/jam/jam_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace board::jam {
namespace {

constexpr uint32_t kIndexChunk = 256;
// The most one read of a window takes in: a few dozen headers or texts.
constexpr size_t kWindowBytes = 16384;

Status OpenError(const std::string& path) {
  return Status::Error(path + ": cannot open: " + std::strerror(errno));
}

Status SizeError(const File& file) {
  return Status::Error(file.Path() + ": cannot read its size: " + std::strerror(errno));
}

// Besides the empty slot's 0xFFFFFFFF, JAM programs that remove a message
// may leave an index record of zeros. Offset 0 is the base header's, never
// a message's, so it marks an empty slot as well.
bool SlotIsEmpty(const IndexRecord& record) {
  return record.hdrOffset == kEmptySlot || record.hdrOffset == 0;
}

// Headers that hold no message, as JAM programs leave them when they delete
// or wipe one: the deleted bit; a header zeroed but for its signature (its
// number 0, which no message has, as numbers start at 1); a header emptied
// of everything, with no subfields, no text and no date. A message with
// anything to show keeps at least one of these.
bool HoldsNoMessage(const Message& message) {
  const MessageFixedHeader& fixed = message.fixed;
  return message.Deleted() || fixed.messageNumber == 0 ||
         (fixed.subfieldLen == 0 && fixed.txtLen == 0 && fixed.dateWritten == 0);
}

}  // namespace

const std::string& Message::Find(uint16_t loId) const {
  static const std::string kNone;
  for (const Subfield& field : subfields)
    if (field.loId == loId) return field.data;
  return kNone;
}

Status CheckBaseHeader(const BaseHeader& base, const std::string& path) {
  if (base.signature != kSignature) return Status::Error(path + ": not a JAM base (bad signature)");
  if (base.baseMsgNum == 0) return Status::Error(path + ": first message number is 0");
  return {};
}

void Reader::Reset(const std::string& stem, TextFile text) {
  borrowed_ = Borrowed{};
  stem_ = stem;
  textWhen_ = text;
  exists_ = false;
  slots_ = 0;
  headerSize_ = textSize_ = 0;
  textKnown_ = false;
  text_.Close();
  base_ = BaseHeader{};
  ForgetWindows();
}

Status Reader::Open(const std::string& stem, TextFile text) {
  Reset(stem, text);
  const std::string headerPath = stem + kHeaderExtension;
  if (!header_.Open(headerPath, O_RDONLY)) {
    if (errno == ENOENT) return {};
    return OpenError(headerPath);
  }
  return OpenWithHeader(stem, text);
}

Status Reader::OpenWithHeader(const std::string& stem, TextFile text, const BaseHeader* known) {
  const std::string& headerPath = header_.Path();
  if (!index_.Open(stem + kIndexExtension, O_RDONLY)) {
    if (errno == ENOENT && header_.Size() == 0) return {};
    return OpenError(index_.Path());
  }
  // Index first, then headers, then texts (see the header comment).
  FileStamp index, header;
  if (!index_.Stamp(index) || !header_.Stamp(header))
    return Status::Error(headerPath + ": cannot read its size: " + std::strerror(errno));
  if (header.size == 0) return {};  // being made by a writer right now
  if (text == TextFile::kWhenFirstNeeded) return TakeSizes(index, header, nullptr, known);
  FileStamp texts;
  if (!text_.Open(stem + kTextExtension, O_RDONLY)) return OpenError(text_.Path());
  if (!text_.Stamp(texts)) return SizeError(text_);
  return TakeSizes(index, header, &texts, known);
}

// The index's size is taken first, as Open takes it: a message added after
// that look is one the pass would not have seen either. The highest number
// the base can hold is its first number and one per index record; above it
// there is nothing, whatever the slots hold. When the pass goes on, the
// base header read here stands for the base under the sizes Open's steps
// take next: a writer writes the base header after all else, so what it
// counts is within sizes taken after it.
Status Reader::OpenAbove(const std::string& stem, uint32_t above, TextFile text, bool& nothingAbove) {
  nothingAbove = false;
  struct stat index {};
  if (::stat((stem + kIndexExtension).c_str(), &index) != 0) return Open(stem, text);
  Reset(stem, text);
  const std::string headerPath = stem + kHeaderExtension;
  if (!header_.Open(headerPath, O_RDONLY)) return Open(stem, text);
  BaseHeader base{};
  if (header_.ReadOnceAt(0, &base, sizeof base) != static_cast<int64_t>(sizeof base) ||
      !CheckBaseHeader(base, headerPath).ok())
    return OpenWithHeader(stem, text);  // a base being made, or a damaged one: as Open finds it
  const uint64_t slots = static_cast<uint64_t>(index.st_size) / sizeof(IndexRecord);
  if (uint64_t{above} + 1 >= uint64_t{base.baseMsgNum} + slots) {
    header_.Close();
    index_.Close();
    nothingAbove = true;
    return {};
  }
  return OpenWithHeader(stem, text, &base);
}

Status Reader::OpenOver(const File& index, const File& header, const File& text) {
  if (header_.IsOpen() || index_.IsOpen() || text_.IsOpen())
    return Status::Error(header.Path() + ": the reader has files of its own open");
  borrowed_ = Borrowed{&index, &header, &text};
  FileStamp indexStamp, headerStamp, textStamp;
  if (!index.Stamp(indexStamp) || !header.Stamp(headerStamp) || !text.Stamp(textStamp))
    return Status::Error(header.Path() + ": cannot read the sizes of the base's files: " +
                         std::strerror(errno));
  return TakeSizes(indexStamp, headerStamp, &textStamp);
}

Status Reader::OpenOver(const File& index, const File& header, const File& text,
                        const KnownBase& known) {
  if (header_.IsOpen() || index_.IsOpen() || text_.IsOpen())
    return Status::Error(header.Path() + ": the reader has files of its own open");
  borrowed_ = Borrowed{&index, &header, &text};
  FileStamp indexStamp, headerStamp, textStamp;
  indexStamp.size = known.indexSize;
  headerStamp.size = known.headerSize;
  textStamp.size = known.textSize;
  return TakeSizes(indexStamp, headerStamp, &textStamp, &known.base);
}

Status Reader::Refresh() {
  if (borrowed_.header) return OpenOver(*borrowed_.index, *borrowed_.header, *borrowed_.text);
  if (!exists_) return Open(stem_, textWhen_);
  // In the order Open takes them. A file that was replaced (renamed over)
  // or deleted has no name left: the base is opened again.
  FileStamp index, header, text;
  if (!index_.Stamp(index) || !header_.Stamp(header) || !index.linked || !header.linked ||
      (textKnown_ && (!text_.Stamp(text) || !text.linked)))
    return Open(stem_, textWhen_);
  if (index.SameContent(indexStamp_) && header.SameContent(headerStamp_) &&
      (!textKnown_ || text.SameContent(textStamp_)))
    return {};
  return TakeSizes(index, header, textKnown_ ? &text : nullptr);
}

Status Reader::NeedText() const {
  if (textKnown_) return {};
  if (!exists_) return Status::Error(stem_ + ": no such base");
  // Taken after the index and the headers: whatever they point at is there.
  if (!text_.Open(stem_ + kTextExtension, O_RDONLY)) return OpenError(text_.Path());
  if (!text_.Stamp(textStamp_)) return SizeError(text_);
  textSize_ = static_cast<uint64_t>(textStamp_.size);
  textWindow_.length = 0;
  textKnown_ = true;
  return {};
}

Status Reader::TakeSizes(const FileStamp& index, const FileStamp& header, const FileStamp* text,
                         const BaseHeader* known) {
  exists_ = false;
  ForgetWindows();
  indexStamp_ = index;
  headerStamp_ = header;
  textKnown_ = text != nullptr;
  if (text) textStamp_ = *text;
  const std::string& headerPath = Header().Path();
  if (header.size < static_cast<int64_t>(sizeof(BaseHeader)))
    return Status::Error(headerPath + ": base header cut short (" + std::to_string(header.size) +
                         " bytes)");
  if (known) {
    base_ = *known;
  } else if (Status status = Header().ReadAt(0, &base_, sizeof base_); !status.ok()) {
    return status;
  }
  if (Status status = CheckBaseHeader(base_, headerPath); !status.ok()) return status;

  uint64_t slots = static_cast<uint64_t>(index.size) / sizeof(IndexRecord);
  // Numbers are 32-bit: slots past the last number cannot be reached.
  slots = std::min<uint64_t>(slots, uint64_t{0xFFFFFFFFu} - base_.baseMsgNum + 1);
  slots_ = static_cast<uint32_t>(slots);
  headerSize_ = static_cast<uint64_t>(header.size);
  textSize_ = text ? static_cast<uint64_t>(text->size) : 0;
  exists_ = true;
  return {};
}

void Reader::ForgetWindows() const {
  for (Window* window : {&headerWindow_, &textWindow_, &indexWindow_}) window->length = 0;
}

namespace {

bool Within(uint64_t limit, uint64_t offset, size_t size) { return offset <= limit && size <= limit - offset; }

Status EndsBefore(const File& file, uint64_t offset, size_t size) {
  return Status::Error(file.Path() + ": ends before offset " + std::to_string(offset + size));
}

}  // namespace

Status Reader::FillWindow(const File& file, Window& window, uint64_t limit, uint64_t offset,
                          size_t size, const char*& at) const {
  if (!window.bytes) window.bytes = std::make_unique_for_overwrite<char[]>(kWindowBytes);
  bool goesOn = window.length > 0 && offset >= window.start &&
                offset <= window.start + window.length;
  window.reading = goesOn ? std::min(2 * window.reading, kWindowBytes) : window.first;
  window.length = 0;
  size_t wanted = static_cast<size_t>(
      std::min<uint64_t>(std::max(window.reading, size), limit - offset));
  int64_t got = file.ReadSomeAt(offset, window.bytes.get(), wanted);
  if (got < 0) return Status::Error(file.Path() + ": read failed: " + std::strerror(errno));
  window.start = offset;
  window.length = static_cast<size_t>(got);
  if (window.length < size) return EndsBefore(file, offset, size);
  at = window.bytes.get();
  return {};
}

bool Reader::Window::Holds(uint64_t offset, size_t size) const {
  return offset >= start && offset - start + size <= length;
}

Status Reader::ReadThrough(const File& file, Window& window, uint64_t limit, uint64_t offset,
                           void* out, size_t size) const {
  if (!Within(limit, offset, size)) return EndsBefore(file, offset, size);
  if (size == 0) return {};
  if (window.Holds(offset, size)) {
    std::memcpy(out, window.bytes.get() + (offset - window.start), size);
    return {};
  }
  if (size >= kWindowBytes) return file.ReadAt(offset, out, size);
  const char* at = nullptr;
  if (Status status = FillWindow(file, window, limit, offset, size, at); !status.ok()) return status;
  std::memcpy(out, at, size);
  return {};
}

Status Reader::ViewThrough(const File& file, Window& window, uint64_t limit, uint64_t offset,
                           size_t size, std::string& spill, std::string_view& view) const {
  view = {};
  if (!Within(limit, offset, size)) return EndsBefore(file, offset, size);
  if (size == 0) return {};
  if (window.Holds(offset, size)) {
    view = std::string_view(window.bytes.get() + (offset - window.start), size);
    return {};
  }
  if (size >= kWindowBytes) {
    spill.resize(size);
    if (Status status = file.ReadAt(offset, spill.data(), size); !status.ok()) return status;
    view = spill;
    return {};
  }
  const char* at = nullptr;
  if (Status status = FillWindow(file, window, limit, offset, size, at); !status.ok()) return status;
  view = std::string_view(at, size);
  return {};
}

Status Reader::ReadIndex(uint32_t first, IndexRecord* records, uint32_t count, uint32_t& got) const {
  got = 0;
  if (!exists_ || first >= slots_) return {};
  count = std::min(count, slots_ - first);
  Status status = ReadThrough(Index(), indexWindow_, uint64_t{slots_} * sizeof(IndexRecord),
                              uint64_t{first} * sizeof(IndexRecord), records,
                              size_t{count} * sizeof(IndexRecord));
  if (status.ok()) got = count;
  return status;
}

Status Reader::ReadMessageAt(uint32_t offset, Message& message) const {
  auto where = [&] { return Header().Path() + ": message header at " + std::to_string(offset); };
  if (offset < sizeof(BaseHeader) || uint64_t{offset} + sizeof(MessageFixedHeader) > headerSize_)
    return Status::Error(where() + " lies outside the file");
  message.headerOffset = offset;
  if (Status status = ReadThrough(Header(), headerWindow_, headerSize_, offset, &message.fixed,
                                  sizeof message.fixed);
      !status.ok())
    return status;
  const MessageFixedHeader& fixed = message.fixed;
  if (fixed.signature != kSignature) return Status::Error(where() + ": bad signature");
  uint64_t room = headerSize_ - offset - sizeof(MessageFixedHeader);
  if (fixed.subfieldLen > room || fixed.subfieldLen > kMaxSubfieldBytes)
    return Status::Error(where() + ": subfields run past the end of the file");

  // The subfields are parsed where they were read (a window of .jhr, most
  // of the time), not copied out first.
  std::string_view bytes;
  if (Status status = ViewThrough(Header(), headerWindow_, headerSize_,
                                  offset + sizeof(MessageFixedHeader), fixed.subfieldLen,
                                  subfieldBytes_, bytes);
      !status.ok())
    return status;
  // Each subfield takes at least its 8-byte head, so this ends. The
  // message's subfields are filled in place, keeping what they hold.
  size_t at = 0, count = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < sizeof(SubfieldHeader))
      return Status::Error(where() + ": a subfield head is cut short");
    SubfieldHeader head{};
    std::memcpy(&head, bytes.data() + at, sizeof head);
    at += sizeof head;
    if (head.datLen > bytes.size() - at)
      return Status::Error(where() + ": a subfield's length runs past its header");
    if (count == message.subfields.size()) message.subfields.emplace_back();
    Subfield& field = message.subfields[count++];
    field.loId = head.loId;
    field.hiId = head.hiId;
    field.data.assign(bytes.data() + at, head.datLen);
    at += head.datLen;
  }
  message.subfields.resize(count);
  return {};
}

Status Reader::ReadSlotHeader(uint32_t slot, Message& message, bool& found) const {
  found = false;
  IndexRecord record{};
  uint32_t got = 0;
  if (Status status = ReadIndex(slot, &record, 1, got); !status.ok()) return status;
  if (got == 0 || SlotIsEmpty(record)) return {};
  if (Status status = ReadMessageAt(record.hdrOffset, message); !status.ok()) return status;
  found = true;
  return {};
}

Status Reader::ReadSlot(uint32_t slot, Message& message, bool& present) const {
  present = false;
  bool found = false;
  if (Status status = ReadSlotHeader(slot, message, found); !status.ok() || !found) return status;
  if (HoldsNoMessage(message)) return {};
  uint32_t number = base_.baseMsgNum + slot;
  if (message.fixed.messageNumber != number)
    return Status::Error(Index().Path() + ": slot of message " + std::to_string(number) +
                         " points at message " + std::to_string(message.fixed.messageNumber));
  // A message found is a message whose text can be read.
  if (Status status = NeedText(); !status.ok()) return status;
  present = true;
  return {};
}

Status Reader::ReadNumber(uint32_t number, Message& message, bool& present) const {
  present = false;
  if (!exists_ || number < base_.baseMsgNum || number - base_.baseMsgNum >= slots_) return {};
  return ReadSlot(number - base_.baseMsgNum, message, present);
}

Status Reader::ReadHeaderOf(uint32_t number, Message& message, bool& found) const {
  found = false;
  if (!exists_ || number < base_.baseMsgNum || number - base_.baseMsgNum >= slots_) return {};
  if (Status status = ReadSlotHeader(number - base_.baseMsgNum, message, found); !status.ok()) return status;
  found = found && message.fixed.messageNumber == number;
  return {};
}

Status Reader::FindAbove(uint32_t above, Message& message, bool& found) const {
  found = false;
  if (!exists_ || above == 0xFFFFFFFFu) return {};
  uint32_t wanted = above + 1;
  for (uint32_t slot = wanted < base_.baseMsgNum ? 0 : wanted - base_.baseMsgNum; slot < slots_;
       ++slot) {
    if (Status status = ReadSlot(slot, message, found); !status.ok() || found) return status;
  }
  return {};
}

Status Reader::ViewText(const MessageFixedHeader& fixed, std::string_view& text,
                        uint32_t maxBytes) const {
  text = {};
  if (Status status = NeedText(); !status.ok()) return status;
  if (uint64_t{fixed.txtOffset} + fixed.txtLen > textSize_)
    return Status::Error(Text().Path() + ": text of message " + std::to_string(fixed.messageNumber) +
                         " runs past the end of the file");
  if (fixed.txtLen > kMaxTextBytes)
    return Status::Error(Text().Path() + ": text of message " + std::to_string(fixed.messageNumber) +
                         " is too long");
  const uint32_t length = fixed.txtLen;  // a copy: the record is packed
  return ViewThrough(Text(), textWindow_, textSize_, fixed.txtOffset, std::min(length, maxBytes),
                     textSpill_, text);
}

Status Reader::ReadText(const MessageFixedHeader& fixed, std::string& text, uint32_t maxBytes) const {
  std::string_view view;
  Status status = ViewText(fixed, view, maxBytes);
  text.assign(view.data(), status.ok() ? view.size() : 0);
  return status;
}

Status Reader::ReadEveryMessage(uint32_t& present) const {
  present = 0;
  Message message;
  std::string text;
  for (uint32_t slot = 0; slot < slots_; ++slot) {
    bool found = false;
    if (Status status = ReadSlot(slot, message, found); !status.ok()) return status;
    if (!found) continue;
    if (Status status = ReadText(message.fixed, text); !status.ok()) return status;
    ++present;
  }
  return {};
}

Status Reader::CountMessages(uint32_t& present) const {
  present = 0;
  Message message;
  for (uint32_t slot = 0; slot < slots_; ++slot) {
    bool found = false;
    if (Status status = ReadSlot(slot, message, found); !status.ok()) return status;
    present += found ? 1 : 0;
  }
  return {};
}

Status FindLastRead(const std::string& stem, uint32_t userId, LastReadRecord& record, bool& found) {
  found = false;
  File lastRead;
  if (!lastRead.Open(stem + kLastReadExtension, O_RDONLY)) {
    if (errno == ENOENT) return {};
    return OpenError(lastRead.Path());
  }
  // Read until a short piece: the file's end (a torn record there is no
  // record). One read a piece: most last-read files are read whole by one.
  LastReadRecord records[kIndexChunk];
  for (uint64_t offset = 0;; offset += sizeof records) {
    int64_t got = lastRead.ReadOnceAt(offset, records, sizeof records);
    if (got < 0) return Status::Error(lastRead.Path() + ": read failed: " + std::strerror(errno));
    for (size_t i = 0; i < static_cast<size_t>(got) / sizeof records[0]; ++i) {
      if (records[i].userId == userId) {
        record = records[i];
        found = true;
        return {};
      }
    }
    if (static_cast<size_t>(got) < sizeof records) return {};
  }
}

}  // namespace board::jam
