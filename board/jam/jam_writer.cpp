#include "board/jam/jam_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace board::jam {
namespace {

// The base's files, open for writing, with the lock held on .jhr.
struct OpenBase {
  File header, text, index;
  Lock lock;
  BaseHeader base{};
};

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

// Opens and locks the base, making it when it is missing, and reads its
// base header.
Status OpenForWriting(const std::string& stem, uint32_t dateCreated,
                      std::chrono::milliseconds lockTimeout, OpenBase& open) {
  const std::string headerPath = stem + kHeaderExtension;
  if (!open.header.Open(headerPath, O_RDWR | O_CREAT)) return OpenError(headerPath);
  if (Status status = open.lock.Acquire(open.header, lockTimeout); !status.ok()) return status;
  int64_t headerSize = open.header.Size();
  if (headerSize < 0) return Status::Error(headerPath + ": cannot read its size");
  const bool fresh = headerSize == 0;
  // The other files are made only with a new base: a base that has headers
  // but lost its index is damaged, not empty.
  const int flags = O_RDWR | (fresh ? O_CREAT : 0);
  if (!open.text.Open(stem + kTextExtension, flags)) return OpenError(open.text.Path());
  if (!open.index.Open(stem + kIndexExtension, flags)) return OpenError(open.index.Path());
  File lastRead;
  if (!lastRead.Open(stem + kLastReadExtension, O_RDWR | O_CREAT)) return OpenError(lastRead.Path());
  if (fresh) {
    if (open.text.Size() != 0 || open.index.Size() != 0)
      return Status::Error(headerPath + ": empty, but the base has texts or an index");
    open.base = NewBaseHeader(dateCreated);
    return open.header.WriteAt(0, &open.base, sizeof open.base);
  }
  if (headerSize < static_cast<int64_t>(sizeof(BaseHeader)))
    return Status::Error(headerPath + ": base header cut short (" + std::to_string(headerSize) +
                         " bytes)");
  if (Status status = open.header.ReadAt(0, &open.base, sizeof open.base); !status.ok()) return status;
  return CheckBaseHeader(open.base, headerPath);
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
  firstNumber = 0;
  OpenBase open;
  if (Status status = OpenForWriting(stem, dateCreated, lockTimeout, open); !status.ok())
    return status;
  const int64_t textSize = open.text.Size(), headerSize = open.header.Size(),
                indexSize = open.index.Size();
  if (textSize < 0 || headerSize < 0 || indexSize < 0)
    return Status::Error(stem + ": cannot read the sizes of the base's files");
  if (indexSize % sizeof(IndexRecord) != 0)
    return Status::Error(open.index.Path() + ": size is not a whole number of records");

  const uint64_t slots = static_cast<uint64_t>(indexSize) / sizeof(IndexRecord);
  if (uint64_t{open.base.baseMsgNum} + slots + messages.size() > 0xFFFFFFFFu)
    return Status::Error(stem + ": no message numbers left");
  firstNumber = static_cast<uint32_t>(open.base.baseMsgNum + slots);

  std::string texts, headers, index;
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
    texts += message.text;
    headers += header;
    textEnd += message.text.size();
    headerEnd += header.size();
  }

  BaseHeader base = open.base;
  if (base.reserved[0] == kAddingMessages) {
    // A writer was killed between its index records and the base header.
    // (A base too damaged to count keeps its count, and takes the post.)
    Reader reader;
    uint32_t counted = 0;
    if (reader.Open(stem).ok() && reader.ReadEveryMessage(counted).ok()) base.activeMsgs = counted;
    base.reserved[0] = 0;
  }
  base.activeMsgs += static_cast<uint32_t>(messages.size());
  base.modCounter += static_cast<uint32_t>(messages.size());
  constexpr uint64_t kMarkOffset = offsetof(BaseHeader, reserved);
  Status status = open.text.WriteAt(static_cast<uint64_t>(textSize), texts.data(), texts.size());
  if (status.ok()) status = open.header.WriteAt(static_cast<uint64_t>(headerSize), headers.data(), headers.size());
  if (status.ok()) status = open.header.WriteAt(kMarkOffset, &kAddingMessages, 1);
  if (status.ok()) status = open.index.WriteAt(static_cast<uint64_t>(indexSize), index.data(), index.size());
  if (status.ok()) status = open.header.WriteAt(0, &base, sizeof base);
  if (!status.ok()) {
    // Cut back what was added; the old base header still stands.
    open.index.Truncate(static_cast<uint64_t>(indexSize));
    open.header.Truncate(static_cast<uint64_t>(headerSize));
    open.text.Truncate(static_cast<uint64_t>(textSize));
    open.header.WriteAt(kMarkOffset, &open.base.reserved[0], 1);
    firstNumber = 0;
  }
  return status;
}

Status WriteLastRead(const std::string& stem, uint32_t userId, uint32_t userCrc, uint32_t lastRead,
                     uint32_t dateCreated, std::chrono::milliseconds lockTimeout) {
  OpenBase open;
  if (Status status = OpenForWriting(stem, dateCreated, lockTimeout, open); !status.ok())
    return status;
  File file;
  if (!file.Open(stem + kLastReadExtension, O_RDWR)) return OpenError(file.Path());
  int64_t size = file.Size();
  if (size < 0) return Status::Error(file.Path() + ": cannot read its size");
  const uint64_t count = static_cast<uint64_t>(size) / sizeof(LastReadRecord);
  constexpr uint64_t kChunk = 256;
  LastReadRecord records[kChunk];
  for (uint64_t first = 0; first < count; first += kChunk) {
    uint64_t n = std::min(kChunk, count - first);
    if (Status status = file.ReadAt(first * sizeof(LastReadRecord), records, n * sizeof records[0]);
        !status.ok())
      return status;
    for (uint64_t i = 0; i < n; ++i) {
      if (records[i].userId != userId) continue;
      const uint32_t highest = records[i].highReadMsg;  // a copy: the record is packed
      LastReadRecord record{userCrc, userId, lastRead, std::max(highest, lastRead)};
      return file.WriteAt((first + i) * sizeof(LastReadRecord), &record, sizeof record);
    }
  }
  // A torn tail from a program that died mid-write is overwritten.
  LastReadRecord record{userCrc, userId, lastRead, lastRead};
  return file.WriteAt(count * sizeof(LastReadRecord), &record, sizeof record);
}

}  // namespace board::jam
