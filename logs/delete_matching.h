// Deletes every normal file of directory (a prefix, or empty for the
// current directory) that matches the wildcard pattern.
#pragma once

#include <initializer_list>

void DeleteMatching(const char* pattern, const char* directory);

// The same for several patterns at once: the directory is searched once for
// all of them (each search reads the whole directory), and every normal
// file that matches any of them is deleted.
void DeleteMatchingAny(std::initializer_list<const char*> patterns, const char* directory);
