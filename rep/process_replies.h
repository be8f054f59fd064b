// "Upload Mail": receives reply packets and posts their messages.
#pragma once

void ProcessReplies();

// The call-end handler (kind 7) while replies are processed: deletes the
// busy flag; returns 1.
int RemoveBusyFlag();
