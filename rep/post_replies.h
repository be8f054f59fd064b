// Reads one unpacked reply file and posts its messages through the host.
//
// The file is a sequence of 128-byte blocks: block 0 is the packet's header
// and is skipped; each message is a header block followed by its text
// blocks. Every message is checked (area, access, netmail, control message,
// tear line, duplicate) and gets one line on the screen telling what became
// of it.
#pragma once

#include "host/door_file.h"

enum class PostOutcome { kGoOn, kStop };

// Posts the messages of replyFile (open, at its start) and closes it.
// kStop when the host failed to post a message: the messages before it stay
// posted, those after it are not looked at.
PostOutcome PostReplies(DoorFile& replyFile, bool cut);

// Lower-cases, in a 25-byte name field, every letter A to Z that does not
// follow a blank; the first character keeps its case ("JOHN SMITH" becomes
// "John Smith", "MARY-ANN" becomes "Mary-ann").
void ProperCaseName(char* field);
