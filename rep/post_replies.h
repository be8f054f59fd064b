// Reads one unpacked reply file and posts its messages through the host.
//
// The file is a sequence of 128-byte blocks: block 0 is the packet's header
// and is skipped; each message is a header block followed by its text
// blocks. Every message is checked (area, access, netmail, control message,
// tear line, duplicate) and gets one line on the screen telling what became
// of it.
//
// With the QWKE key a reply's field lines (qwk/long_fields.h) give its
// subject and addressee, a reply to a message of the caller's last packet
// is posted as a reply to it (qwk/packet_map.h), and the packet's
// TODOOR.EXT adds and drops areas as control messages do.
#pragma once

#include <string>

#include "host/door_file.h"
#include "rep/upload_limits.h"

enum class PostOutcome { kGoOn, kStop };

// How one reply file is posted.
struct ReplyRun {
  bool cut = false;         // the tagline cut (Cut=YES)
  bool qwke = false;        // the QWKE key
  std::string areaChanges;  // qwke: the path of the packet's TODOOR.EXT
  // The areas the upload has changed so far, whose count the upload tells
  // at its end; null: this file's own, told when it ends.
  AreaChangesOfUpload* changedAreas = nullptr;
};

// Posts the messages of replyFile (open, at its start) and closes it.
// kStop, after "Error posting message", when a message could not be posted:
// the host refused it or could not take its text whole (a write failed on
// its way), or a text an earlier call left in "msgtmp." cannot be deleted. The
// messages before it stay posted, those after it are not looked at, and no
// "msgtmp." of this file's messages is left. A TODOOR.EXT is applied before
// the messages, and deleted, when the packet is this board's. The bounds of
// rep/upload_limits.h hold for the file, its messages and its TODOOR.EXT.
// Each reply's text is read, cut at its tear line and checked for a
// duplicate in memory, and handed to the host in one piece once it is to
// be posted; the activity log is taken once for the file's records.
PostOutcome PostReplies(DoorFile& replyFile, const ReplyRun& run);
inline PostOutcome PostReplies(DoorFile& replyFile, bool cut) {
  ReplyRun run;
  run.cut = cut;
  return PostReplies(replyFile, run);
}

// Gives a name sent in capitals only its proper case: in a 25-byte name
// field that holds no lower-case letter (a to z, up to its first zero),
// lower-cases every letter A to Z that does not follow a blank; the first
// character keeps its case ("JOHN SMITH" becomes "John Smith", "MARY-ANN"
// becomes "Mary-ann", and the control name and "SYSOP" become the forms
// they are compared in). A name typed in mixed case ("McDonald",
// "deBoer van der Berg") stays as it was typed.
void ProperCaseName(char* field);
