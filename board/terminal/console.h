// The caller's screen and keyboard, over the connection.
//
// Output: the door's text codes become ANSI sequences for ANSI callers
// (colour codes, 0x0C clear screen, 0x08 back one column, "\n" CR LF) and
// plain text for the others, who never receive an escape sequence. A tab
// waits until the caller presses Enter. Bytes that the codes give no meaning
// (ESC among them) are shown harmlessly or dropped, never passed on. CP437
// goes out as CP437 or as UTF-8.
//
// Input: where a single key is awaited, cursor keys arrive as the keypad
// digits (up 8, down 2, left 4, right 6, PgUp 9, PgDn 3, Home 7). Every key
// read is first offered to the key handler (ESC j, Alt-J, as 0x2400); a key
// it uses goes no further.
//
// When the connection is gone, or the write fails, the console calls the
// hang-up callback, which normally ends the call by unwinding (an exception
// the console lets pass). Should it return, output is dropped and every
// wait answers at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "board/terminal/connection.h"

namespace board {

struct ConsoleOptions {
  bool ansi = true;
  bool utf8 = false;     // CP437 sent as UTF-8
  int screenLines = 24;
  // The last byte read from the line before this console (by the login)
  // was the CR of an Enter: a LF or NUL right after it belongs to it.
  bool afterCarriageReturn = false;
  // Plain output passes a clear screen on as a form feed, for a line the
  // board reads itself (unattended_call.h); else it is a line break.
  bool formFeeds = false;
};

// What a wait for the caller asks of him: Enter (a tab, a pause), one key
// of a set, yes or no, a line, or whether a listing goes on.
enum class PromptKind { kEnter, kHotkey, kYesNo, kLine, kMore };
struct Prompt {
  PromptKind kind;
  const char* keys = nullptr;  // kHotkey: the keys it takes
};

// Gives the answer to one prompt where no caller answers (a command the
// board runs by itself): a key, or kHungUp to end the conversation as a
// line that is gone does.
using Answerer = std::function<int(const Prompt& prompt)>;

// PC text attribute (foreground low nibble, background high nibble, PC
// colour order) of each in-text colour code, 0 where the byte is no code.
uint8_t ColourOfCode(uint8_t code);

class Console {
 public:
  Console(Connection& connection, ConsoleOptions options);

  // Called when the line is gone.
  void SetHangUp(std::function<void()> hangUp);
  // Called while a key is awaited, about every 100 ms (the time limit).
  void SetIdle(std::function<void()> idle);
  // Called at every flush: before output goes to the line, where a write
  // may wait on a slow line, and so before every wait for a key (each
  // flushes first).
  void SetBeforeFlush(std::function<void()> beforeFlush);
  // Offered every key read; true when it used the key.
  void SetKeyHandler(std::function<bool(uint16_t key)> handler);
  // From now on every wait takes its key from answerer instead of the
  // line, and a poll for a key finds none: the board answers for itself.
  // The idle callback still runs once before each answer, so what it
  // watches (the time, the end signals) ends the conversation as before.
  void SetAnswerer(Answerer answerer);

  const ConsoleOptions& Options() const;
  // True when the last byte read was a CR (see afterCarriageReturn).
  bool AfterCarriageReturn() const;
  // The caller's screen changed height (his window was resized).
  void SetScreenLines(int lines);

  // --- Output ---
  void Print(std::string_view text);   // text codes; a tab waits for Enter
  void SetColor(uint8_t attribute);
  void GotoXY(int column, int row);
  void ClearEol();
  void MoreReset();
  bool MoreCheck();                    // false: the caller stopped the listing
  void Flush();
  // Ends the conversation: what is pending is written, then output is
  // dropped and every wait answers at once, as on a line that is gone.
  void Close();
  // Rings the terminal's bell (the text codes give byte 7 a colour).
  void Bell();

  // --- Input ---
  char Hotkey(const char* keys);       // waits for a key of the set, exact match
  char GetKey();                       // a waiting key, or 0
  void Input(char* buffer, int maxLength, int mode);  // line editor; echoes
  void InputHidden(char* buffer, int maxLength);      // the same for a password: nothing shown
  int Ask(int defaultYes);             // Y, N or Enter for the default: 1 or 0
  void WaitForEnter();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace board
