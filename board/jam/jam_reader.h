// Reads a JAM base: its base header, index, message headers with their
// subfields, texts and last-read records. Takes no lock, as JAM readers do.
//
// Every offset and length read from the files is checked against the sizes
// the files had when the base was opened (or last refreshed), and every loop
// is bounded by them, so a damaged base gives an error naming the file,
// never a crash or an endless loop. The sizes are taken index first, then
// headers, then texts: a writer adds in the opposite order, so whatever an
// index record seen here points at is there, whole, to read.
//
// The files stay open while the reader lives, and are read in windows of a
// few kilobytes: messages read one after another cost a system call only
// now and then. Refresh() brings an open reader up to date with what other
// programs have written since. A reader may leave the text file alone until
// it first finds a message, so that a look into an area with nothing new
// opens only the index and the headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/jam/jam_file.h"
#include "board/jam/jam_format.h"

namespace board::jam {

// Bounds beyond which a header or a text counts as damaged.
inline constexpr uint32_t kMaxSubfieldBytes = 1u << 20;
inline constexpr uint32_t kMaxTextBytes = 64u << 20;

struct Subfield {
  uint16_t loId = 0;
  uint16_t hiId = 0;
  std::string data;
};

struct Message {
  uint32_t headerOffset = 0;     // in .jhr
  MessageFixedHeader fixed{};
  std::vector<Subfield> subfields;

  // The data of the first subfield with that id (no copy: it lives as long
  // as the message); empty when there is none.
  const std::string& Find(uint16_t loId) const;
  bool Deleted() const { return (fixed.attribute & kAttrDeleted) != 0; }
};

// What a writer under the lock knows of its base: the sizes of its files
// and the base header as it left them.
struct KnownBase {
  int64_t indexSize = 0, headerSize = 0, textSize = 0;
  BaseHeader base{};
};

// When a reader opens the base's texts: with the base, or when it first
// finds a message (or reads a text).
enum class TextFile { kWithTheBase, kWhenFirstNeeded };

class Reader {
 public:
  // Opens the base whose files are stem + ".jhr" and so on. A base whose
  // .jhr is missing or still empty opens as an empty base (Exists() false).
  Status Open(const std::string& stem, TextFile text = TextFile::kWithTheBase);
  // Opens the base as Open does for a pass over the messages numbered above
  // `above`, unless its base header and the size of its index show that it
  // holds no such number: then nothingAbove is true and the reader is left
  // with no base open, after one look at the index and one read of .jhr
  // (an area with nothing new, the most of a packet of many areas, costs
  // no more). A base that is missing, empty or damaged is opened by Open,
  // which tells these apart.
  Status OpenAbove(const std::string& stem, uint32_t above, TextFile text, bool& nothingAbove);
  // Sees what changed since Open or the last Refresh: when no file of the
  // base was replaced, extended, cut back or rewritten it only looks at the
  // open files (their size, time and links); otherwise it takes the new
  // sizes (or opens the base again) and forgets what it had read.
  Status Refresh();
  // Reads a base through files a writer holds open (and locked): the
  // reader opens and closes none of them, so closing nothing drops the
  // writer's lock on .jhr. For a reader that has opened nothing of its own;
  // call it again after the writer changed the base.
  Status OpenOver(const File& index, const File& header, const File& text);
  // The same for a writer that holds the lock and knows what its files
  // hold: their sizes and the base header are taken as given, and nothing
  // is looked at until a message is read.
  Status OpenOver(const File& index, const File& header, const File& text, const KnownBase& known);
  bool Exists() const { return exists_; }
  const BaseHeader& Base() const { return base_; }
  // Index records (message slots).
  uint32_t SlotCount() const { return slots_; }

  // Up to count index records from slot first; got says how many.
  Status ReadIndex(uint32_t first, IndexRecord* records, uint32_t count, uint32_t& got) const;
  // The message header (with subfields) at offset in .jhr.
  Status ReadMessageAt(uint32_t offset, Message& message) const;
  // Message number; present false when its slot is empty, outside the
  // index, or holds a deleted message (as ReadSlot decides).
  Status ReadNumber(uint32_t number, Message& message, bool& present) const;
  // The header (with subfields) that message number's index slot points
  // at, deleted or not, as a walk along a reply chain needs it; found false
  // when the slot is empty, outside the index, or holds another number.
  Status ReadHeaderOf(uint32_t number, Message& message, bool& found) const;
  // The first present message numbered above `above`: one seek to its slot,
  // then forward over empty slots and deleted messages.
  Status FindAbove(uint32_t above, Message& message, bool& found) const;
  // At most maxBytes of the message's text (CR line ends, as stored).
  Status ReadText(const MessageFixedHeader& fixed, std::string& text,
                  uint32_t maxBytes = kMaxTextBytes) const;
  // The same without a copy: text points into what the reader read, and
  // stays valid until the reader reads or opens again.
  Status ViewText(const MessageFixedHeader& fixed, std::string_view& text,
                  uint32_t maxBytes = kMaxTextBytes) const;
  // Reads every message, its header and its text; present: how many there
  // are. The first damage met is the answer.
  Status ReadEveryMessage(uint32_t& present) const;
  // Counts the messages present as ReadEveryMessage does, from the index
  // and the headers alone (no text is read).
  Status CountMessages(uint32_t& present) const;

 private:
  // Bytes of one file as last read: length bytes from start, none past
  // the size the reader knows. A read after a seek takes in `first` bytes,
  // and twice as much each time reading goes on where the last one ended.
  struct Window {
    explicit Window(size_t firstRead) : first(firstRead) {}
    const size_t first;
    uint64_t start = 0;
    size_t length = 0;
    size_t reading = 0;  // how much the last read asked for
    std::unique_ptr<char[]> bytes;
    bool Holds(uint64_t offset, size_t size) const;
  };

  // The message in a slot; present false when the slot is empty or holds a
  // deleted message. FindAbove and ReadNumber both decide through it.
  Status ReadSlot(uint32_t slot, Message& message, bool& present) const;
  // The header a slot points at, whatever it holds; found false for an
  // empty slot.
  Status ReadSlotHeader(uint32_t slot, Message& message, bool& found) const;
  // size bytes at offset, below limit, through the file's window.
  Status ReadThrough(const File& file, Window& window, uint64_t limit, uint64_t offset,
                     void* out, size_t size) const;
  // The same bytes where they lie: in the window, or (a piece too long for
  // one) read into spill. The view lasts until the next read of the file.
  Status ViewThrough(const File& file, Window& window, uint64_t limit, uint64_t offset,
                     size_t size, std::string& spill, std::string_view& view) const;
  // Reads the window again to hold the size bytes at offset (fewer than a
  // window takes), which it does not hold; at: where they start.
  Status FillWindow(const File& file, Window& window, uint64_t limit, uint64_t offset,
                    size_t size, const char*& at) const;
  // Forgets the base open before: what Open starts with.
  void Reset(const std::string& stem, TextFile text);
  // Open's steps once .jhr is open; known: its base header, read already.
  Status OpenWithHeader(const std::string& stem, TextFile text, const BaseHeader* known = nullptr);
  // Takes the sizes the files have now (the text's, when it is open) and
  // reads the base header, unless the writer whose files these are gave it.
  Status TakeSizes(const FileStamp& index, const FileStamp& header, const FileStamp* text,
                   const BaseHeader* known = nullptr);
  // Opens the texts and takes their size, when not done yet in this pass.
  Status NeedText() const;
  void ForgetWindows() const;
  // The base's files: the reader's own, or the writer's it reads over.
  const File& Header() const { return borrowed_.header ? *borrowed_.header : header_; }
  const File& Index() const { return borrowed_.index ? *borrowed_.index : index_; }
  const File& Text() const { return borrowed_.text ? *borrowed_.text : text_; }

  std::string stem_;
  TextFile textWhen_ = TextFile::kWithTheBase;
  File header_, index_;
  mutable File text_;
  struct Borrowed {
    const File* index = nullptr;
    const File* header = nullptr;
    const File* text = nullptr;
  } borrowed_;
  FileStamp headerStamp_, indexStamp_;
  mutable FileStamp textStamp_;
  BaseHeader base_{};
  bool exists_ = false;
  uint32_t slots_ = 0;
  uint64_t headerSize_ = 0;
  mutable uint64_t textSize_ = 0;
  mutable bool textKnown_ = false;  // text_ is open and textSize_ taken
  mutable Window headerWindow_{512}, textWindow_{1024}, indexWindow_{64};
  mutable std::string subfieldBytes_;  // the subfields of a header too long for the window
  mutable std::string textSpill_;      // a text too long for the window
};

// Checks a base header as read: signature and first message number.
Status CheckBaseHeader(const BaseHeader& base, const std::string& path);

// The last-read record of a user in the base at stem, found by user id;
// only the last-read file is opened. No file: found false.
Status FindLastRead(const std::string& stem, uint32_t userId, LastReadRecord& record, bool& found);

}  // namespace board::jam
