#include "board/msgbase/posted_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <utility>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_lock.h"
#include "board/jam/jam_reader.h"

namespace board {
namespace {

uint32_t CheckOf(const PostedEntry& entry) {
  return jam::Crc(std::string_view(reinterpret_cast<const char*>(&entry), offsetof(PostedEntry, check)));
}

// Post n of a caller goes to slot (n - 1) mod kPostsKept of its region.
uint32_t SlotOf(uint32_t sequence) { return (sequence - 1) % kPostsKept; }

// A record that a post wrote whole into its own slot.
bool Holds(const PostedEntry& entry, uint32_t slot) {
  return entry.sequence != 0 && SlotOf(entry.sequence) == slot && entry.check == CheckOf(entry);
}

bool SameKey(const PostedEntry& entry, const PostKey& key) {
  return entry.area == key.area && entry.senderCrc == key.senderCrc && entry.toCrc == key.toCrc &&
         entry.subjectCrc == key.subjectCrc && entry.textCrc == key.textCrc &&
         entry.textLength == key.textLength;
}

// The first index slot a message added to the base at stem now can take:
// its index's record count.
uint32_t NextSlot(const std::string& stem) {
  struct stat info;
  if (::stat((stem + jam::kIndexExtension).c_str(), &info) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(info.st_size) / sizeof(jam::IndexRecord));
}

}  // namespace

PostKey MakePostKey(uint16_t area, std::string_view from, std::string_view to,
                    std::string_view subject, std::string_view text) {
  return PostKey{area, jam::Crc(from), jam::Crc(to), jam::Crc(subject), jam::Crc(text),
                 static_cast<uint32_t>(text.size())};
}

namespace {

// The number of a message of key in the base at stem, at index slot first
// or after it; 0 when there is none.
uint32_t FindInBase(const std::string& stem, const PostKey& key, uint32_t first) {
  jam::Reader reader;
  if (!reader.Open(stem).ok()) return 0;
  jam::Message message;
  std::string text;
  for (uint32_t slot = first; slot < reader.SlotCount(); ++slot) {
    const uint32_t number = reader.Base().baseMsgNum + slot;
    bool present = false;
    if (!reader.ReadNumber(number, message, present).ok() || !present ||
        !reader.ReadText(message.fixed, text).ok())
      continue;
    if (MakePostKey(key.area, message.Find(jam::kSenderName), message.Find(jam::kReceiverName),
                    message.Find(jam::kSubject), text) == key)
      return number;
  }
  return 0;
}

}  // namespace

PostedRecord::PostedRecord(std::string path) : path_(std::move(path)) {}

jam::Status PostedRecord::PostOnce(uint16_t userNumber, const PostKey& key, const std::string& stem,
                                   const std::function<jam::Status(uint32_t&)>& post,
                                   uint32_t& number, bool& earlier) {
  earlier = false;
  number = 0;
  if (userNumber == 0 || (!file_.IsOpen() && !file_.Open(path_, O_RDWR | O_CREAT))) return post(number);
  jam::Lock lock;
  if (!lock.Acquire(file_).ok()) return post(number);
  Refresh(userNumber);
  uint32_t slot = Find(key);
  if (slot < kPostsKept) {
    const PostedEntry& noted = entries_[slot];
    number = noted.state == kPosted ? noted.messageNumber : FindInBase(stem, key, noted.messageNumber);
    if (number != 0) {
      if (noted.state != kPosted) Posted(slot, number);
      earlier = true;
      return {};
    }
  } else {
    slot = Note(key, NextSlot(stem));
  }
  jam::Status status = post(number);
  if (status.ok()) Posted(slot, number);
  return status;
}

uint64_t PostedRecord::RegionStart() const { return (uint64_t{loadedUser_} - 1) * kRegionBytes; }

uint64_t PostedRecord::SlotOffset(uint32_t sequence) const {
  return RegionStart() + uint64_t{SlotOf(sequence)} * sizeof(PostedEntry);
}

// Another node that posted for this caller since the region was read wrote
// its first record into the slot of next_; only then is the region read
// again.
void PostedRecord::Refresh(uint16_t userNumber) {
  if (loadedUser_ == userNumber) {
    PostedEntry entry{};
    if (file_.ReadSomeAt(SlotOffset(next_), &entry, sizeof entry) >= 0 &&
        !(Holds(entry, SlotOf(next_)) && entry.sequence >= next_))
      return;
  }
  Load(userNumber);
}

// Reads the caller's region; a short read (the file's end, a hole) leaves
// zeros, and what fails its check counts as empty.
void PostedRecord::Load(uint16_t userNumber) {
  loadedUser_ = userNumber;
  entries_.assign(kPostsKept, PostedEntry{});
  if (file_.ReadSomeAt(RegionStart(), entries_.data(), kRegionBytes) < 0)
    entries_.assign(kPostsKept, PostedEntry{});
  next_ = 1;
  for (uint32_t slot = 0; slot < kPostsKept; ++slot) {
    if (!Holds(entries_[slot], slot)) {
      entries_[slot] = PostedEntry{};
      continue;
    }
    if (entries_[slot].sequence >= next_) next_ = entries_[slot].sequence + 1;
  }
}

uint32_t PostedRecord::Find(const PostKey& key) const {
  for (uint32_t slot = 0; slot < kPostsKept; ++slot)
    if (entries_[slot].sequence != 0 && SameKey(entries_[slot], key)) return slot;
  return kPostsKept;
}

uint32_t PostedRecord::Note(const PostKey& key, uint32_t firstSlot) {
  const uint32_t slot = SlotOf(next_);
  Write(slot, PostedEntry{next_,          firstSlot, key.area,       kBeingPosted,
                          key.senderCrc,  key.toCrc, key.subjectCrc, key.textCrc,
                          key.textLength, 0});
  ++next_;
  return slot;
}

void PostedRecord::Posted(uint32_t slot, uint32_t messageNumber) {
  PostedEntry entry = entries_[slot];
  entry.state = kPosted;
  entry.messageNumber = messageNumber;
  Write(slot, entry);
}

// One write of one record: a kill before it leaves the record as it was, a
// kill during it a record that fails its check; never a damaged neighbour.
void PostedRecord::Write(uint32_t slot, PostedEntry entry) {
  entry.check = CheckOf(entry);
  // The post stands whether or not its note could be written.
  file_.WriteAt(RegionStart() + uint64_t{slot} * sizeof(PostedEntry), &entry, sizeof entry);
  entries_[slot] = entry;
}

}  // namespace board
