#include "board/jam/jam_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace board::jam {

// The base's files, open for writing, with the lock held on .jhr, and their
// sizes and base header as read under the lock.
struct Writer::OpenBase {
  std::string stem;
  File header, text, index;
  Lock lock;
  BaseHeader base{};
  int64_t headerSize = -1, textSize = -1, indexSize = -1;
  FileStamp headerStamp, indexStamp;  // of the files kept open, as found under the lock
  // The base as this writer's last add left it. While an add finds it so,
  // no other program changed it since, and the count that add wrote stands.
  bool countKnown = false;
  FileStamp headerAfterAdd, indexAfterAdd;
  BaseHeader baseAfterAdd{};
  // An add kept the lock: the sizes and base above are what the files
  // hold, and the mark of an add under way stands in the base header.
  bool kept = false;
  bool marked = false;
  bool adding = false;  // an add is under way
  // Where the next reply to a message joins its chain: the offset in .jhr
  // of the link that ends it (the ReplyNext of its last reply, or its own
  // Reply1st), as this writer's adds left the chains; forgotten whenever
  // another program may have changed the base.
  std::unordered_map<uint32_t, uint64_t> chainEnds;
};
using OpenBase = Writer::OpenBase;

namespace {

template <typename Record>
void Append(std::string& bytes, const Record& record) {
  bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
}

BaseHeader NewBaseHeader(uint32_t dateCreated) {
  BaseHeader base{};
  base.signature = kSignature;
  base.dateCreated = dateCreated;
  base.passwordCrc = kNoCrc;
  base.baseMsgNum = 1;
  return base;
}

Status OpenError(const std::string& path) {
  return Status::Error(path + ": cannot open: " + std::strerror(errno));
}

// Reads and checks the base header of a base that has one.
Status ReadBaseHeader(OpenBase& open, const std::string& headerPath) {
  if (open.headerSize < static_cast<int64_t>(sizeof(BaseHeader)))
    return Status::Error(headerPath + ": base header cut short (" + std::to_string(open.headerSize) +
                         " bytes)");
  if (Status status = open.header.ReadAt(0, &open.base, sizeof open.base); !status.ok()) return status;
  return CheckBaseHeader(open.base, headerPath);
}

// The base's files as still open from an earlier add, locked, with their
// sizes: false (and the lock let go) when another program replaced or
// deleted any of them since, or they cannot be looked at.
bool LockedAsOpen(const std::string& stem, std::chrono::milliseconds lockTimeout, OpenBase& open,
                  Status& status) {
  if (open.stem != stem || !open.header.IsOpen() || !open.text.IsOpen() || !open.index.IsOpen())
    return false;
  status = open.lock.Acquire(open.header, lockTimeout);
  if (!status.ok()) return true;
  FileStamp header, text, index;
  if (open.header.Stamp(header) && open.text.Stamp(text) && open.index.Stamp(index) &&
      header.linked && text.linked && index.linked && header.size > 0) {
    open.headerSize = header.size;
    open.textSize = text.size;
    open.indexSize = index.size;
    open.headerStamp = header;
    open.indexStamp = index;
    return true;
  }
  open.lock.Release();
  return false;
}

// Opens and locks the base, making it when it is missing, and reads its
// base header. A base still open from an earlier add is used as it is when
// no file of it was replaced.
Status OpenForWriting(const std::string& stem, uint32_t dateCreated,
                      std::chrono::milliseconds lockTimeout, OpenBase& open) {
  const std::string headerPath = stem + kHeaderExtension;
  Status kept;
  if (LockedAsOpen(stem, lockTimeout, open, kept)) {
    if (!kept.ok()) return kept;
    return ReadBaseHeader(open, headerPath);
  }
  open.stem = stem;
  open.countKnown = false;
  if (!open.header.Open(headerPath, O_RDWR | O_CREAT)) return OpenError(headerPath);
  if (Status status = open.lock.Acquire(open.header, lockTimeout); !status.ok()) return status;
  int64_t headerSize = open.header.Size();
  if (headerSize < 0) return Status::Error(headerPath + ": cannot read its size: " + std::strerror(errno));
  const bool fresh = headerSize == 0;
  // The other files are made only with a new base: a base that has headers
  // but lost its index is damaged, not empty.
  const int flags = O_RDWR | (fresh ? O_CREAT : 0);
  if (!open.text.Open(stem + kTextExtension, flags)) return OpenError(open.text.Path());
  if (!open.index.Open(stem + kIndexExtension, flags)) return OpenError(open.index.Path());
  File lastRead;
  if (!lastRead.Open(stem + kLastReadExtension, O_RDWR | O_CREAT)) return OpenError(lastRead.Path());
  open.textSize = open.text.Size();
  open.indexSize = open.index.Size();
  if (fresh) {
    if (open.textSize != 0 || open.indexSize != 0)
      return Status::Error(headerPath + ": empty, but the base has texts or an index");
    open.base = NewBaseHeader(dateCreated);
    open.headerSize = sizeof open.base;
    return open.header.WriteAt(0, &open.base, sizeof open.base);
  }
  open.headerSize = headerSize;
  return ReadBaseHeader(open, headerPath);
}

constexpr uint64_t kMarkOffset = offsetof(BaseHeader, reserved);

// What the writer knows of its files under the lock.
KnownBase Known(const OpenBase& open) {
  return KnownBase{open.indexSize, open.headerSize, open.textSize, open.base};
}

// Puts reply (its header at replyHeader) at the end of the reply chain of
// message parent: the parent's Reply1st when it has no reply yet, else the
// ReplyNext of its last reply. The chain is walked as the reader walks
// headers, over the writer's own files (deleted messages stay links of
// it); a link that leads to no message is taken by the new reply, and the
// walk is bounded by the index, so a chain that loops cannot hold it. A
// parent that is not there leaves everything as it is. The end found is
// kept: the next reply to the same parent joins there without a walk, so a
// long thread costs no more per reply than a short one.
void LinkReply(OpenBase& open, uint32_t parent, uint32_t reply, uint64_t replyHeader) {
  const uint64_t replyLink = replyHeader + offsetof(MessageFixedHeader, replyNext);
  if (auto known = open.chainEnds.find(parent); known != open.chainEnds.end()) {
    if (open.header.WriteAt(known->second, &reply, sizeof reply).ok())
      known->second = replyLink;
    else
      open.chainEnds.erase(known);
    return;
  }
  Reader reader;
  Message message;
  bool found = false;
  if (!reader.OpenOver(open.index, open.header, open.text, Known(open)).ok() ||
      !reader.ReadHeaderOf(parent, message, found).ok() || !found)
    return;
  uint64_t link = message.headerOffset + offsetof(MessageFixedHeader, reply1st);
  uint32_t next = message.fixed.reply1st;
  for (uint64_t steps = 0; next != 0 && next != reply; ++steps) {
    if (steps > reader.SlotCount() || !reader.ReadHeaderOf(next, message, found).ok() || !found) break;
    link = message.headerOffset + offsetof(MessageFixedHeader, replyNext);
    next = message.fixed.replyNext;
  }
  if (next == reply || open.header.WriteAt(link, &reply, sizeof reply).ok())
    open.chainEnds[parent] = replyLink;  // a new header's ReplyNext is 0: the chain ends there
}

// Lets go of the lock: the mark an add left while it was kept goes first,
// and the base is noted as this writer leaves it.
void LetGoOf(OpenBase& open) {
  if (open.marked) {
    const uint8_t none = 0;
    const bool unmarked = open.header.WriteAt(kMarkOffset, &none, 1).ok();
    if (unmarked) open.base.reserved[0] = 0;
    open.baseAfterAdd = open.base;
    open.countKnown = unmarked && open.header.Stamp(open.headerAfterAdd) &&
                      open.index.Stamp(open.indexAfterAdd);
    open.marked = false;
  }
  open.kept = false;
  open.lock.Release();
}

}  // namespace

std::string EncodeHeader(const NewMessage& message, uint32_t number, uint32_t txtOffset) {
  std::string subfields;
  for (const Subfield& field : message.subfields) {
    SubfieldHeader head{field.loId, field.hiId, static_cast<uint32_t>(field.data.size())};
    Append(subfields, head);
    subfields += field.data;
  }
  MessageFixedHeader fixed{};
  fixed.signature = kSignature;
  fixed.revision = kRevision;
  fixed.subfieldLen = static_cast<uint32_t>(subfields.size());
  fixed.msgIdCrc = message.msgIdCrc;
  fixed.replyCrc = message.replyCrc;
  fixed.replyTo = message.replyTo;
  fixed.dateWritten = message.dateWritten;
  fixed.messageNumber = number;
  fixed.attribute = message.attribute;
  fixed.txtOffset = txtOffset;
  fixed.txtLen = static_cast<uint32_t>(message.text.size());
  fixed.passwordCrc = kNoCrc;
  std::string bytes;
  Append(bytes, fixed);
  return bytes + subfields;
}

Status CreateBase(const std::string& stem, uint32_t dateCreated,
                  std::chrono::milliseconds lockTimeout) {
  OpenBase open;
  return OpenForWriting(stem, dateCreated, lockTimeout, open);
}

Status AddMessages(const std::string& stem, const std::vector<NewMessage>& messages,
                   uint32_t dateCreated, uint32_t& firstNumber,
                   std::chrono::milliseconds lockTimeout) {
  Writer writer;
  return writer.Add(stem, messages, dateCreated, firstNumber, lockTimeout);
}

Writer::Writer() : open_(std::make_unique<OpenBase>()) {}
Writer::~Writer() {
  if (open_) LetGoOf(*open_);
}
Writer::Writer(Writer&&) noexcept = default;
// Swapped: what this writer keeps goes with other, which lets go of it
// when it goes.
Writer& Writer::operator=(Writer&& other) noexcept {
  std::swap(open_, other.open_);
  return *this;
}

void Writer::LetGo() {
  if (open_ && !open_->adding) LetGoOf(*open_);
}

bool Writer::Holds(const std::string& stem) const {
  return open_ && open_->kept && open_->stem == stem && open_->lock.Held();
}

bool Writer::SlotsHeld(const std::string& stem, uint32_t& slots) const {
  if (!Holds(stem)) return false;
  slots = static_cast<uint32_t>(static_cast<uint64_t>(open_->indexSize) / sizeof(IndexRecord));
  return true;
}

Status Writer::OpenReaderHeld(Reader& reader) const {
  if (!open_ || !open_->kept) return Status::Error("no base is held");
  return reader.OpenOver(open_->index, open_->header, open_->text, Known(*open_));
}

Status Writer::Add(const std::string& stem, const std::vector<NewMessage>& messages,
                   uint32_t dateCreated, uint32_t& firstNumber,
                   std::chrono::milliseconds lockTimeout, LockAfter after) {
  firstNumber = 0;
  OpenBase& open = *open_;
  // A lock kept for another base goes first.
  if (open.kept && open.stem != stem) LetGoOf(open);
  const bool wasKept = open.kept;
  const bool keep = after == LockAfter::kKeep;
  // The lock is let go on every way out but an add that keeps it; the
  // files stay open for the next add.
  struct Guard {
    OpenBase& open;
    bool keep = false;
    ~Guard() {
      open.adding = false;
      if (!keep) LetGoOf(open);
    }
  } guard{open};
  open.adding = true;
  if (!wasKept) {
    if (Status opened = OpenForWriting(stem, dateCreated, lockTimeout, open); !opened.ok()) {
      open.stem.clear();  // opened afresh next time
      return opened;
    }
  }
  const int64_t textSize = open.textSize, headerSize = open.headerSize, indexSize = open.indexSize;
  if (textSize < 0 || headerSize < 0 || indexSize < 0)
    return Status::Error(stem + ": cannot read the sizes of the base's files");
  if (indexSize % sizeof(IndexRecord) != 0)
    return Status::Error(open.index.Path() + ": size is not a whole number of records");

  const uint64_t slots = static_cast<uint64_t>(indexSize) / sizeof(IndexRecord);
  if (uint64_t{open.base.baseMsgNum} + slots + messages.size() > 0xFFFFFFFFu)
    return Status::Error(stem + ": no message numbers left");
  firstNumber = static_cast<uint32_t>(open.base.baseMsgNum + slots);

  std::string texts, headers, index;
  std::vector<uint64_t> headerOffsets;
  uint64_t textEnd = static_cast<uint64_t>(textSize), headerEnd = static_cast<uint64_t>(headerSize);
  for (size_t i = 0; i < messages.size(); ++i) {
    const NewMessage& message = messages[i];
    if (textEnd + message.text.size() > 0xFFFFFFFFu)
      return Status::Error(open.text.Path() + ": the base's texts are full");
    std::string header = EncodeHeader(message, firstNumber + static_cast<uint32_t>(i),
                                      static_cast<uint32_t>(textEnd));
    if (headerEnd + header.size() > 0xFFFFFFFFu)
      return Status::Error(open.header.Path() + ": the base's headers are full");
    Append(index, IndexRecord{message.toCrc, static_cast<uint32_t>(headerEnd)});
    headerOffsets.push_back(headerEnd);
    texts += message.text;
    headers += header;
    textEnd += message.text.size();
    headerEnd += header.size();
  }

  BaseHeader base = open.base;
  // The messages are counted anew when a writer was killed between its
  // index records and the base header, and when another program changed
  // the base since this writer's last add and left a count that is not
  // every slot's (one that wrote a base header it had read before another
  // add leaves it short). A base too damaged to count keeps its count, and
  // takes the post. It is counted over the writer's own files: the lock is
  // the process's, and a reader of its own would drop it as it closed its
  // descriptor of .jhr. Under a kept lock the base is as this writer left
  // it, its mark its own.
  const bool asLeft = wasKept || (open.countKnown && open.headerStamp.SameContent(open.headerAfterAdd) &&
                                  open.indexStamp.SameContent(open.indexAfterAdd) &&
                                  std::memcmp(&open.base, &open.baseAfterAdd, sizeof open.base) == 0);
  if (!asLeft) open.chainEnds.clear();
  if (!wasKept && (base.reserved[0] == kAddingMessages || (!asLeft && base.activeMsgs != slots))) {
    Reader counter;
    uint32_t counted = 0;
    if (counter.OpenOver(open.index, open.header, open.text).ok() && counter.CountMessages(counted).ok())
      base.activeMsgs = counted;
    base.reserved[0] = 0;
  }
  base.activeMsgs += static_cast<uint32_t>(messages.size());
  base.modCounter += static_cast<uint32_t>(messages.size());
  // A kept lock keeps the mark in the base header, written with the first
  // add; the add that lets go writes the header without it.
  if (keep) base.reserved[0] = kAddingMessages;
  else if (wasKept) base.reserved[0] = 0;
  const uint8_t markBefore = open.marked ? 0 : open.base.reserved[0];
  Status status = open.text.WriteAt(static_cast<uint64_t>(textSize), texts.data(), texts.size());
  if (status.ok()) status = open.header.WriteAt(static_cast<uint64_t>(headerSize), headers.data(), headers.size());
  if (status.ok() && !open.marked) status = open.header.WriteAt(kMarkOffset, &kAddingMessages, 1);
  if (status.ok()) status = open.index.WriteAt(static_cast<uint64_t>(indexSize), index.data(), index.size());
  if (status.ok()) status = open.header.WriteAt(0, &base, sizeof base);
  if (!status.ok()) {
    // Cut back what was added; the old base header still stands.
    open.index.Truncate(static_cast<uint64_t>(indexSize));
    open.header.Truncate(static_cast<uint64_t>(headerSize));
    open.text.Truncate(static_cast<uint64_t>(textSize));
    open.header.WriteAt(kMarkOffset, &markBefore, 1);
    open.marked = false;
    open.countKnown = false;
    open.chainEnds.clear();
    firstNumber = 0;
    return status;
  }
  open.textSize = static_cast<int64_t>(textEnd);
  open.headerSize = static_cast<int64_t>(headerEnd);
  open.indexSize = indexSize + static_cast<int64_t>(index.size());
  open.base = base;
  open.marked = keep;
  // The messages are in; replies join their parents' chains.
  for (size_t i = 0; i < messages.size(); ++i)
    if (messages[i].replyTo != 0)
      LinkReply(open, messages[i].replyTo, firstNumber + static_cast<uint32_t>(i), headerOffsets[i]);
  if (keep) {
    open.kept = true;
    guard.keep = true;
    return status;
  }
  open.baseAfterAdd = base;
  open.countKnown = open.header.Stamp(open.headerAfterAdd) && open.index.Stamp(open.indexAfterAdd);
  return status;
}

namespace {

// Sets the user's record in the last-read file open in `file` (the base's
// lock held): rewritten in place, HighReadMsg kept at the highest value the
// user was set to, or appended after the last whole record (a torn tail
// from a program that died mid-write is overwritten). The file is read a
// piece at a time until a short piece, its end.
Status PutLastRead(const File& file, uint32_t userId, uint32_t userCrc, uint32_t lastRead) {
  constexpr size_t kChunk = 256;
  LastReadRecord records[kChunk];
  for (uint64_t offset = 0;; offset += sizeof records) {
    int64_t got = file.ReadOnceAt(offset, records, sizeof records);
    if (got < 0) return Status::Error(file.Path() + ": read failed: " + std::strerror(errno));
    const size_t whole = static_cast<size_t>(got) / sizeof records[0];
    for (size_t i = 0; i < whole; ++i) {
      if (records[i].userId != userId) continue;
      const uint32_t highest = records[i].highReadMsg;  // a copy: the record is packed
      LastReadRecord record{userCrc, userId, lastRead, std::max(highest, lastRead)};
      return file.WriteAt(offset + i * sizeof record, &record, sizeof record);
    }
    if (static_cast<size_t>(got) < sizeof records) {
      LastReadRecord record{userCrc, userId, lastRead, lastRead};
      return file.WriteAt(offset + whole * sizeof record, &record, sizeof record);
    }
  }
}

// The base's file at path, as a writer opens it for writing: an error
// naming it when it could not be.
Status WritableOrError(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return {};
  return OpenError(path);
}

}  // namespace

// A pointer changes only the last-read file, so of a base that is there
// only .jhr is opened, to take the lock every JAM program takes before it
// changes a base (another node may be posting into it, or writing another
// user's pointer into the same file), and its base header checked as an
// add checks it; the texts and the index are not opened but looked at, so
// that a base that lost one of them is refused as before. A base that is
// missing or still empty is made whole first, as an add would make it.
Status WriteLastRead(const std::string& stem, uint32_t userId, uint32_t userCrc, uint32_t lastRead,
                     uint32_t dateCreated, std::chrono::milliseconds lockTimeout) {
  const std::string headerPath = stem + kHeaderExtension;
  {
    File header;
    if (header.Open(headerPath, O_RDWR)) {
      Lock lock;
      if (Status status = lock.Acquire(header, lockTimeout); !status.ok()) return status;
      BaseHeader base{};
      const int64_t got = header.ReadOnceAt(0, &base, sizeof base);
      if (got < 0) return Status::Error(headerPath + ": read failed: " + std::strerror(errno));
      if (got > 0) {
        if (static_cast<size_t>(got) < sizeof base)
          return Status::Error(headerPath + ": base header cut short (" + std::to_string(got) +
                               " bytes)");
        if (Status status = CheckBaseHeader(base, headerPath); !status.ok()) return status;
        for (const char* extension : {kTextExtension, kIndexExtension})
          if (Status status = WritableOrError(stem + extension); !status.ok()) return status;
        File lastReads;
        if (!lastReads.Open(stem + kLastReadExtension, O_RDWR | O_CREAT))
          return OpenError(lastReads.Path());
        return PutLastRead(lastReads, userId, userCrc, lastRead);
      }
    } else if (errno != ENOENT) {
      return OpenError(headerPath);
    }
  }
  // No base yet, or one still being made: its files are made as an add
  // makes them, under the lock.
  OpenBase open;
  if (Status status = OpenForWriting(stem, dateCreated, lockTimeout, open); !status.ok())
    return status;
  File file;
  if (!file.Open(stem + kLastReadExtension, O_RDWR)) return OpenError(file.Path());
  return PutLastRead(file, userId, userCrc, lastRead);
}

}  // namespace board::jam
