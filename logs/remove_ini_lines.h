// Rewrites MAILER.INI in the system directory without the lines that hold
// text, through a temporary file of this node and one rename.
#pragma once

void RemoveIniLines(const char* text);
