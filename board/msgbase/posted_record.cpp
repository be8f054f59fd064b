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

}  // namespace

uint32_t NextSlotOnDisk(const std::string& stem) {
  struct stat info;
  if (::stat((stem + jam::kIndexExtension).c_str(), &info) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(info.st_size) / sizeof(jam::IndexRecord));
}

PostKey MakePostKey(uint16_t area, std::string_view from, std::string_view to,
                    std::string_view subject, std::string_view text) {
  return PostKey{area, jam::Crc(from), jam::Crc(to), jam::Crc(subject), jam::Crc(text),
                 static_cast<uint32_t>(text.size())};
}

uint32_t FindPostInBase(const std::string& stem, const PostKey& key, uint32_t first) {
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

PostTarget BaseAt(const std::string& stem, std::function<jam::Status(uint32_t& number)> post) {
  return PostTarget{[stem] { return NextSlotOnDisk(stem); },
                    [stem](const PostKey& key, uint32_t first) { return FindPostInBase(stem, key, first); },
                    std::move(post)};
}

PostedRecord::PostedRecord(std::string path) : path_(std::move(path)) {}

PostedRecord::~PostedRecord() {
  inPost_ = false;
  LetGo();
}

jam::Status PostedRecord::PostOnce(uint16_t userNumber, const PostKey& key, const PostTarget& target,
                                   uint32_t& number, bool& earlier, jam::LockAfter after) {
  earlier = false;
  number = 0;
  if (lock_.Held() && loadedUser_ != userNumber) LetGo();  // kept for another caller
  if (userNumber == 0 || (!file_.IsOpen() && !file_.Open(path_, O_RDWR | O_CREAT))) return target.post(number);
  const bool keep = after == jam::LockAfter::kKeep;
  // The lock goes on the way out unless it is kept.
  struct Guard {
    PostedRecord& record;
    bool keep;
    ~Guard() {
      record.inPost_ = false;
      if (!keep) record.LetGo();
    }
  } guard{*this, keep};
  inPost_ = true;
  if (!lock_.Held()) {
    if (!lock_.Acquire(file_).ok()) return target.post(number);
    Refresh(userNumber);
  }
  uint32_t slot = Find(key);
  if (slot < kPostsKept) {
    const PostedEntry& noted = entries_[slot];
    number = noted.state == kPosted ? noted.messageNumber : target.find(key, noted.messageNumber);
    if (number != 0) {
      if (noted.state != kPosted) Posted(slot, number, keep);
      earlier = true;
      return {};
    }
  } else {
    slot = Note(key, target.nextSlot());
  }
  jam::Status status = target.post(number);
  if (status.ok()) Posted(slot, number, keep);
  return status;
}

void PostedRecord::LetGo() {
  if (inPost_) return;
  WriteLaterNotes();
  lock_.Release();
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
  slotsByText_.clear();
  laterNotes_.clear();
  for (uint32_t slot = 0; slot < kPostsKept; ++slot) {
    if (!Holds(entries_[slot], slot)) {
      entries_[slot] = PostedEntry{};
      continue;
    }
    slotsByText_.emplace(entries_[slot].textCrc, slot);
    if (entries_[slot].sequence >= next_) next_ = entries_[slot].sequence + 1;
  }
}

uint32_t PostedRecord::Find(const PostKey& key) const {
  uint32_t found = kPostsKept;  // the first slot that holds key
  auto [first, last] = slotsByText_.equal_range(key.textCrc);
  for (auto it = first; it != last; ++it)
    if (it->second < found && entries_[it->second].sequence != 0 && SameKey(entries_[it->second], key))
      found = it->second;
  return found;
}

uint32_t PostedRecord::Note(const PostKey& key, uint32_t firstSlot) {
  const uint32_t slot = SlotOf(next_);
  Write(slot, PostedEntry{next_,          firstSlot, key.area,       kBeingPosted,
                          key.senderCrc,  key.toCrc, key.subjectCrc, key.textCrc,
                          key.textLength, 0});
  ++next_;
  return slot;
}

void PostedRecord::Posted(uint32_t slot, uint32_t messageNumber, bool later) {
  PostedEntry entry = entries_[slot];
  entry.state = kPosted;
  entry.messageNumber = messageNumber;
  if (!later) {
    Write(slot, entry);
    return;
  }
  Keep(slot, entry);
  if (laterNotes_.empty() || laterNotes_.back() != slot) laterNotes_.push_back(slot);
}

void PostedRecord::Keep(uint32_t slot, PostedEntry entry) {
  entry.check = CheckOf(entry);
  const PostedEntry& before = entries_[slot];
  if (before.sequence != 0 && before.textCrc != entry.textCrc) {
    auto [first, last] = slotsByText_.equal_range(before.textCrc);
    for (auto it = first; it != last; ++it)
      if (it->second == slot) {
        slotsByText_.erase(it);
        break;
      }
  }
  if (before.sequence == 0 || before.textCrc != entry.textCrc) slotsByText_.emplace(entry.textCrc, slot);
  entries_[slot] = entry;
}

// One write of one record: a kill before it leaves the record as it was, a
// kill during it a record that fails its check; never a damaged neighbour.
void PostedRecord::Write(uint32_t slot, PostedEntry entry) {
  Keep(slot, entry);
  // The post stands whether or not its note could be written.
  file_.WriteAt(RegionStart() + uint64_t{slot} * sizeof(PostedEntry), &entries_[slot], sizeof entry);
}

// The notes kept in memory, each run of neighbouring slots in one write
// (each record whole in it, as Write writes one).
void PostedRecord::WriteLaterNotes() {
  for (size_t at = 0; at < laterNotes_.size();) {
    size_t end = at + 1;
    while (end < laterNotes_.size() && laterNotes_[end] == laterNotes_[end - 1] + 1) ++end;
    const uint32_t first = laterNotes_[at];
    file_.WriteAt(RegionStart() + uint64_t{first} * sizeof(PostedEntry), &entries_[first],
                  (end - at) * sizeof(PostedEntry));
    at = end;
  }
  laterNotes_.clear();
}

}  // namespace board
