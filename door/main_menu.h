// The main menu, the title bar, the reader download and the sysop's key.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MenuExit { kBack, kLogOff };

// Runs the menu until the caller chooses Back or Log Off.
MenuExit MainMenu();

// Clears the screen and draws the three-line heading.
void TitleBar();

// The key handler (kind 6): Alt-J opens the sysop's shell. 1 if it used the key.
int SysopShellKey(uint16_t key);

// "Download Qwk Reader": lists the readers of VELQUIN.INI and sends one.
void ReaderChoice();

// Splits a reader's path at its last path separator into the directory
// (keeping the separator) and the file name; a path without a separator is
// a file name with an empty directory. Both texts are cut to their sizes.
void SplitReaderPath(const char* path, char* directory, size_t directorySize, char* fileName,
                     size_t fileNameSize);
