// The board's record of what each caller posted lately (posted.dat in the
// board directory): a reply that a caller uploads again, in any later
// upload, is known as posted and is not posted a second time.
//
// Each caller has a region of its own, the region of user number n at
// (n - 1) x kRegionBytes: a ring of the caller's last kPostsKept posts, one
// fixed record each (the file has holes where callers never posted). A
// record holds its post's place in the caller's sequence, the JAM message
// number it got, and what makes two posts the same: area, and the CRCs of
// sender, addressee, subject and text with the text's length. A check value
// over the record's other bytes makes a torn or damaged record count as
// empty, so a damaged file costs at most the posts it damaged.
//
// A post is noted twice: as being posted just before it is made, with the
// first index slot of its area it can take, and as posted, with its message
// number, once it is made. A kill between the two leaves the first note: a
// post noted so counts as posted when the area holds a message of the same
// key at or after that slot.
//
// All nodes change the file under the JAM-style lock on its first byte. The
// caller's region is read once per call and kept; under the lock only the
// slot the next post goes to is read, which tells whether another node
// posted for the same caller in between (then the region is read again).
// A post may keep the lock for the caller's next post (LockAfter::kKeep):
// then the next needs neither the lock nor that read, and the notes of
// posts as made wait in memory until the lock is let go, written then in
// one go (a kill before that leaves them noted as being posted, which
// still counts them as posted).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board/jam/jam_file.h"
#include "board/jam/jam_lock.h"

namespace board {

inline constexpr const char* kPostedRecordFile = "posted.dat";
inline constexpr uint32_t kPostsKept = 1000;

// What makes two posts of one caller the same.
struct PostKey {
  uint16_t area = 0;
  uint32_t senderCrc = 0, toCrc = 0, subjectCrc = 0, textCrc = 0, textLength = 0;
  bool operator==(const PostKey&) const = default;
};

// The key of a post; text as it is stored.
PostKey MakePostKey(uint16_t area, std::string_view from, std::string_view to,
                    std::string_view subject, std::string_view text);

#pragma pack(push, 1)
// One post in posted.dat; integers little-endian, as the board keeps them.
struct PostedEntry {
  uint32_t sequence;       // the caller's post count at this post, from 1; 0: empty
  uint32_t messageNumber;  // the JAM message number it got; being posted: the first slot it can take
  uint16_t area;
  uint16_t state;          // kPosted or kBeingPosted
  uint32_t senderCrc, toCrc, subjectCrc, textCrc, textLength;
  uint32_t check;          // CRC of the 32 bytes before it
};
#pragma pack(pop)
static_assert(sizeof(PostedEntry) == 36);

inline constexpr uint16_t kPosted = 0;
inline constexpr uint16_t kBeingPosted = 1;

inline constexpr uint64_t kRegionBytes = uint64_t{kPostsKept} * sizeof(PostedEntry);

// The first index slot a message added to the base at stem now can take:
// its index's record count.
uint32_t NextSlotOnDisk(const std::string& stem);
// The number of a message of key in the base at stem, at index slot first
// or after it; 0 when there is none.
uint32_t FindPostInBase(const std::string& stem, const PostKey& key, uint32_t first);

// What PostOnce asks of the base a post goes to.
struct PostTarget {
  // The first index slot a message added now can take.
  std::function<uint32_t()> nextSlot;
  // The number of a message of key at index slot first or after it; 0: none.
  std::function<uint32_t(const PostKey& key, uint32_t first)> find;
  // Posts, setting the new message's number.
  std::function<jam::Status(uint32_t& number)> post;
};

// The base at stem, looked at by its path.
PostTarget BaseAt(const std::string& stem, std::function<jam::Status(uint32_t& number)> post);

class PostedRecord {
 public:
  // path: posted.dat, made when first needed.
  explicit PostedRecord(std::string path);
  ~PostedRecord();  // lets go of a kept lock
  PostedRecord(const PostedRecord&) = delete;
  PostedRecord& operator=(const PostedRecord&) = delete;

  // Posts once into target: under the file's lock, when the caller
  // userNumber posted key before, sets number to that post's message
  // number and earlier to true; otherwise notes key as being posted, runs
  // post (which sets number) and, when it succeeded, notes key as posted
  // with that number (at once, or with a kept lock when it is let go). A
  // record that cannot be opened or locked leaves post to run unchecked; a
  // failing note never undoes a post.
  jam::Status PostOnce(uint16_t userNumber, const PostKey& key, const PostTarget& target,
                       uint32_t& number, bool& earlier, jam::LockAfter after = jam::LockAfter::kLetGo);
  // The same into the base at stem.
  jam::Status PostOnce(uint16_t userNumber, const PostKey& key, const std::string& stem,
                       const std::function<jam::Status(uint32_t& number)>& post,
                       uint32_t& number, bool& earlier) {
    return PostOnce(userNumber, key, BaseAt(stem, post), number, earlier);
  }

  // Writes the notes that wait in memory and lets go of a kept lock;
  // nothing while a post is under way (its own waits ask for this).
  void LetGo();

 private:
  void Refresh(uint16_t userNumber);
  void Load(uint16_t userNumber);
  // The slot of key's note; kPostsKept when there is none.
  uint32_t Find(const PostKey& key) const;
  // Notes key as being posted, in the slot of the next post, and returns
  // that slot.
  uint32_t Note(const PostKey& key, uint32_t firstSlot);
  // Notes the post in slot as made, as messageNumber: on disk at once, or
  // (later) in memory until the kept lock is let go.
  void Posted(uint32_t slot, uint32_t messageNumber, bool later);
  void Write(uint32_t slot, PostedEntry entry);
  // Puts entry into slot in memory, with its check value.
  void Keep(uint32_t slot, PostedEntry entry);
  void WriteLaterNotes();
  uint64_t RegionStart() const;
  uint64_t SlotOffset(uint32_t sequence) const;

  std::string path_;
  jam::File file_;
  uint16_t loadedUser_ = 0;            // whose region entries_ holds; 0: none
  std::vector<PostedEntry> entries_;   // the region, slot by slot
  // The slots of entries_ that hold posts, by their text's CRC: a post is
  // looked for among the few of its text, not among all kPostsKept.
  std::unordered_multimap<uint32_t, uint32_t> slotsByText_;
  uint32_t next_ = 1;                  // the sequence of the caller's next post
  jam::Lock lock_;
  bool inPost_ = false;                // a post is under way
  std::vector<uint32_t> laterNotes_;   // slots whose note as posted is not on disk yet
};

}  // namespace board
