// Changes a JAM base, always under its write lock: makes a missing base,
// adds messages, and keeps users' last-read records.
//
// Adding follows the base's own order: texts, then headers, then index
// records, and the base header last. When a step fails the three files are
// cut back to their old sizes, so no message is ever half there. A writer
// killed after the index records leaves its mark in the base header
// (jam_format.h), and the next add counts the messages anew. So does an add
// into a base that another program changed since this writer's last add
// and whose header counts fewer or more messages than it has slots: a
// program that writes back a base header it read before another add
// leaves the count short.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/jam/jam_file.h"
#include "board/jam/jam_format.h"
#include "board/jam/jam_lock.h"
#include "board/jam/jam_reader.h"

namespace board::jam {

struct NewMessage {
  std::vector<Subfield> subfields;  // written in this order
  uint32_t toCrc = kNoCrc;          // for the index: CRC of the lower-cased receiver
  uint32_t msgIdCrc = kNoCrc;
  uint32_t replyCrc = kNoCrc;
  uint32_t replyTo = 0;
  uint32_t dateWritten = 0;         // seconds since 1970, local time
  uint32_t attribute = 0;
  std::string text;                 // lines ended by CR
};

// Makes the four files of a missing base (or finishes a .jhr left empty);
// an existing base is left as it stands.
Status CreateBase(const std::string& stem, uint32_t dateCreated,
                  std::chrono::milliseconds lockTimeout = kLockTimeout);

// Adds messages in one go under the lock; firstNumber is the number the
// first one got, the others follow it. A missing base is made first. Once
// they are in, each message that answers another (replyTo) is put at the
// end of that message's reply chain (its Reply1st, or the ReplyNext of its
// last reply), still under the lock; a parent that is not there, or a link
// that cannot be written, leaves the chain as it was and the message posted.
Status AddMessages(const std::string& stem, const std::vector<NewMessage>& messages,
                   uint32_t dateCreated, uint32_t& firstNumber,
                   std::chrono::milliseconds lockTimeout = kLockTimeout);

// One base kept open for adding, add after add (AddMessages opens it each
// time). Each add takes the lock and then looks at the open files: one that
// another program replaced or deleted meanwhile makes the writer open the
// base again, by its path; the sizes and the base header are read afresh
// under the lock, as AddMessages reads them.
//
// An add told to keep the lock (LockAfter::kKeep) leaves it held, and the
// next add into the same base writes at once: under the lock no other
// writer changed the files, so the sizes and the base header are the ones
// the writer left. While the lock is kept the base header carries the
// mark of an add under way (jam_format.h), so a writer killed then leaves
// the mark and the next add counts anew; LetGo() takes it away and lets
// the lock go. Readers never wait: every message is in whole before the
// index record that leads to it, and the base header counts each one as
// it is added.
class Writer {
 public:
  Writer();
  ~Writer();  // lets go of a kept lock
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;

  Status Add(const std::string& stem, const std::vector<NewMessage>& messages, uint32_t dateCreated,
             uint32_t& firstNumber, std::chrono::milliseconds lockTimeout = kLockTimeout,
             LockAfter after = LockAfter::kLetGo);

  // Takes the mark away and lets go of a lock an add kept; nothing when
  // none is kept, or while an add is under way (a wait of that add's own
  // asks everything held to be let go).
  void LetGo();
  // Whether an add kept the lock of the base at stem.
  bool Holds(const std::string& stem) const;
  // While the lock of the base at stem is kept: its index slots (the
  // slot the next message takes), and a reader over the writer's own
  // files, which closes nothing that would drop the lock. False when the
  // lock is not kept.
  bool SlotsHeld(const std::string& stem, uint32_t& slots) const;
  Status OpenReaderHeld(Reader& reader) const;

  struct OpenBase;  // the open files; the writer's own

 private:
  std::unique_ptr<OpenBase> open_;
};

// Sets a user's last-read pointer, in place or as a new record, under the
// base's lock; of a base that is there only .jhr and the last-read file
// are opened. HighReadMsg keeps the highest number the user has been set to.
Status WriteLastRead(const std::string& stem, uint32_t userId, uint32_t userCrc, uint32_t lastRead,
                     uint32_t dateCreated, std::chrono::milliseconds lockTimeout = kLockTimeout);

// The bytes of a message header as AddMessages writes it.
std::string EncodeHeader(const NewMessage& message, uint32_t number, uint32_t txtOffset);

}  // namespace board::jam
