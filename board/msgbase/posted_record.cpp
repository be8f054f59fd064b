#include "board/msgbase/posted_record.h"

#include <fcntl.h>

#include <cstddef>
#include <utility>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_lock.h"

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

}  // namespace

PostKey MakePostKey(uint16_t area, std::string_view from, std::string_view to,
                    std::string_view subject, std::string_view text) {
  return PostKey{area, jam::Crc(from), jam::Crc(to), jam::Crc(subject), jam::Crc(text),
                 static_cast<uint32_t>(text.size())};
}

PostedRecord::PostedRecord(std::string path) : path_(std::move(path)) {}

jam::Status PostedRecord::PostOnce(uint16_t userNumber, const PostKey& key,
                                   const std::function<jam::Status(uint32_t&)>& post,
                                   uint32_t& number, bool& earlier) {
  earlier = false;
  number = 0;
  if (userNumber == 0 || (!file_.IsOpen() && !file_.Open(path_, O_RDWR | O_CREAT))) return post(number);
  jam::Lock lock;
  if (!lock.Acquire(file_).ok()) return post(number);
  Refresh(userNumber);
  if (uint32_t found = Find(key); found != 0) {
    number = found;
    earlier = true;
    return {};
  }
  jam::Status status = post(number);
  if (status.ok()) Note(key, number);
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
  for (const PostedEntry& entry : entries_)
    if (entry.sequence != 0 && SameKey(entry, key)) return entry.messageNumber;
  return 0;
}

// One write of one record: a kill before it leaves the post unrecorded, a
// kill during it a record that fails its check; never a damaged neighbour.
void PostedRecord::Note(const PostKey& key, uint32_t messageNumber) {
  PostedEntry entry{next_,          messageNumber, key.area,       0,
                    key.senderCrc,  key.toCrc,     key.subjectCrc, key.textCrc,
                    key.textLength, 0};
  entry.check = CheckOf(entry);
  // The post stands whether or not its note could be written.
  file_.WriteAt(SlotOffset(next_), &entry, sizeof entry);
  entries_[SlotOf(next_)] = entry;
  ++next_;
}

}  // namespace board
