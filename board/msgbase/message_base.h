// The board's message areas, over JAM bases: what the message-base services
// of the door's service table answer.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "board/config/board_config.h"
#include "host/records.h"

namespace board {

// The message a reply answers (number 0: none). In the reply's own area it
// becomes the reply's ReplyTo, the reply joins its reply chain, and in a
// network area the reply's REPLYID is its MSGID; a message that is not there
// (or another area's) gives no thread.
struct AnsweredMessage {
  uint16_t area = 0;
  uint32_t number = 0;
};

// An always-private area (kind 1) holds private mail only: each of its
// messages is private whatever its own private bit says (another JAM
// program may leave the bit clear), so only its sender and its addressee
// (and a caller with the area's key) get it, and every post into it is
// made private.
bool AlwaysPrivate(const AreaConfig& area);
// Whether a stored message of the area, with these JAM attributes, is
// private mail.
bool IsPrivateMail(const AreaConfig& area, uint32_t jamAttribute);

// The whole of a file to post as one message; false (error set) when it
// cannot be read or is longer than any message the board posts.
bool ReadTextToPost(const std::string& path, std::string& text, std::string& error);

class MessageBase {
 public:
  // Areas come from the board's config; a missing JAM base is created when
  // first written.
  MessageBase(const BoardConfig& config);
  ~MessageBase();

  // Fills record for area (1..8192); false when there is no such area.
  bool ReadArea(uint16_t area, AreaRecord& record) const;
  // Whether the board has an area of that number: inline, as scans ask it
  // of every number and most name no area.
  bool HasArea(uint16_t area) const { return area < known_.size() && known_[area]; }

  // The caller's last-read pointer of an area (0 when the caller has none).
  uint32_t GetLastRead(uint16_t area, uint32_t userNumber, const std::string& userName);
  // False (LastError set) when the pointer could not be stored.
  bool SetLastRead(uint16_t area, uint32_t userNumber, const std::string& userName,
                   uint32_t value);

  // The first message numbered above `above` (deleted ones skipped), found
  // with an index seek; false when there is none.
  bool ReadMessage(MessageHeader& header, uint16_t area, uint32_t above);
  // The message after header.number.
  bool ReadNextMessage(MessageHeader& header, uint16_t area);
  // The text of the message in header, CR LF line ends, zero-ended, at most
  // size bytes before the zero (the buffer holds size + 1).
  void MessageText(const MessageHeader& header, char* text, int size);
  // The whole subject of the message in header, which the header holds cut
  // to its field; zero-ended, at most size - 1 bytes. Empty when the
  // message is gone.
  void MessageSubject(const MessageHeader& header, char* subject, int size);

  // Posts the text that the file msgtmpPath holds (CR LF stored as CR).
  // Returns the new message's number, or -1 with nothing half-written. The
  // sender, the addressee and the subject are stored with their control
  // bytes (and escape sequences, each whole) replaced by "?". On a
  // board with `fidonet`, a message of a network area ends with a tear line
  // and an origin line right below its last line (unless its text ends with
  // an origin line already) and carries the kludge "CHRS: CP437 2"
  // (echomail.h). Its MSGID serial comes from msgid_serial.h.
  long PostMessage(const std::string& from, const std::string& to, const std::string& subject,
                   uint16_t area, bool isPrivate, const std::string& msgtmpPath);
  // Posts text (CR LF or LF line ends) as PostMessage posts a file's.
  long PostText(const std::string& from, const std::string& to, const std::string& subject,
                uint16_t area, bool isPrivate, const std::string& text);

  // What posting a caller's reply came to.
  struct ReplyPosted {
    long number = -1;      // the message's number; -1: failed, nothing half-written
    bool earlier = false;  // posted before: nothing posted now, number is that message's
  };
  // Posts as PostMessage does for the caller userNumber (from: the caller's
  // name), unless the board's record of each caller's recent posts
  // (posted.dat, posted_record.h) says this caller posted the same reply
  // before: same area, addressee, subject and text.
  ReplyPosted PostReply(uint16_t userNumber, const std::string& from, const std::string& to,
                        const std::string& subject, uint16_t area, bool isPrivate,
                        const std::string& msgtmpPath, AnsweredMessage answered = {});
  // The same for a text the caller's call already holds (what the door
  // wrote whole into msgtmp.), so that it is not read back from the file.
  ReplyPosted PostReplyText(uint16_t userNumber, const std::string& from, const std::string& to,
                            const std::string& subject, uint16_t area, bool isPrivate,
                            std::string doorText, AnsweredMessage answered = {});

  // A call's replies come one after another. With keep, what the post of
  // a reply took is kept for the next one until LetGo(): the lock of
  // posted.dat, of msgserial.dat and of the area's base, with what each
  // knows under its lock (jam::LockAfter), so that the next reply into the
  // same area is only written. Whoever keeps them lets go before anything
  // of his may wait (a lock, the caller, a slow line); every other service
  // of the message base lets go first by itself. Off until a call turns
  // it on: two message bases of one process share its locks.
  void KeepLocksBetweenReplies(bool keep);
  // Lets go of all that; nothing of a post under way (a wait of its own
  // asks for this).
  void LetGo();

  // Why the last call failed, for the board's log.
  const std::string& LastError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::bitset<kMaxAreas + 1> known_;  // the numbers of the board's areas
};

}  // namespace board
