// Rewrites MAILER.INI in the system directory without the lines that hold text.
#pragma once

void RemoveIniLines(const char* text);
