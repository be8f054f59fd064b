// Deletes every normal file of directory (a prefix, or empty for the
// current directory) that matches the wildcard pattern.
#pragma once

void DeleteMatching(const char* pattern, const char* directory);
