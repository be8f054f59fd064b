#include "board/terminal/console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "board/terminal/cp437.h"
#include "board/terminal/zmodem_bytes.h"
#include "board/wait/outside_news.h"

namespace board {

namespace {

// The in-text colour codes and the PC attribute each one selects. Bright
// colours on black, one alarm colour (white on red) for warnings.
struct ColourCode {
  uint8_t code;
  uint8_t attribute;
};
constexpr ColourCode kColourCodes[] = {
    {0x01, 0x0B},  // light cyan
    {0x02, 0x0A},  // light green
    {0x03, 0x0E},  // yellow
    {0x04, 0x0C},  // light red
    {0x05, 0x0D},  // light magenta
    {0x06, 0x0F},  // white
    {0x07, 0x07},  // light grey
    {0x11, 0x0C},  // light red (the position marker, error marks)
    {0x13, 0x4F},  // white on red (alarms)
};

// PC colour order (black blue green cyan red magenta brown grey) to ANSI's.
constexpr int kAnsiColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kIdlePollMs = 100;       // idle callback about this often while waiting
constexpr int kSequenceWaitMs = 50;    // the rest of an escape or UTF-8 sequence
constexpr size_t kFlushAt = 4096;      // buffered output written at this size
constexpr size_t kLongestSequence = 16;
// A loop that does nothing but poll for a key (a clock waiting at a menu)
// would keep a processor busy; after this many empty polls in a row, with
// nothing printed in between, each poll waits a moment for a key instead.
constexpr int kBusyPolls = 20;
constexpr int kBusyPollWaitMs = 10;
constexpr int kAltJ = 0x2400;
constexpr int kDropped = -3;           // a byte that makes no key (LF after CR, a stray ESC)
constexpr int kHexHeaderLength = kHexHeaderDigits + 2;  // with its CR and LF
constexpr size_t kLongestFrameBurst = 4096;  // a frame's burst dropped at most this long

constexpr char kMorePrompt[] = "More [Y/n]? ";

bool IsFileNameCharacter(int key) {
  if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'))
    return true;
  return key != 0 && std::strchr("!#$%&'()-@^_`{}~.:\\", key) != nullptr;
}

bool IsPrintable(int key) { return (key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF); }

// Printable ASCII, and the backspace and CR that go out as they are: no
// colour code, no other control byte, sent as it is. A table, since every
// byte printed is looked up in it.
constexpr std::array<bool, 256> kSentAsItIs = [] {
  std::array<bool, 256> table{};
  for (int byte = 0x20; byte < 0x7F; ++byte) table[static_cast<size_t>(byte)] = true;
  table['\b'] = table['\r'] = true;
  return table;
}();
bool IsSentAsItIs(char byte) { return kSentAsItIs[static_cast<uint8_t>(byte)]; }

// Input modes of the line editor.
bool AcceptedInMode(int mode, int key) {
  switch (mode) {
    case 3: return key >= '0' && key <= '9';
    case 2: return IsFileNameCharacter(key);
    default: return IsPrintable(key);
  }
}

// The keypad digit of a cursor key, from the final byte of ESC [ ... or
// ESC O ..., and the number before a '~'; 0 when it is no cursor key.
int CursorKeyDigit(char final, int number) {
  switch (final) {
    case 'A': return '8';
    case 'B': return '2';
    case 'C': return '6';
    case 'D': return '4';
    case 'H': return '7';
    case '~':
      switch (number) {
        case 1:
        case 7: return '7';
        case 5: return '9';
        case 6: return '3';
        default: return 0;
      }
    default: return 0;
  }
}

}  // namespace

uint8_t ColourOfCode(uint8_t code) {
  for (const ColourCode& entry : kColourCodes)
    if (entry.code == code) return entry.attribute;
  return 0;
}

// The hang-up callback and the key handler may leave by an exception; the
// state lives in Impl and is consistent at every such call.
struct Console::Impl {
  Connection* connection;
  ConsoleOptions options;
  std::function<void()> hangUp, idle, beforeFlush;
  std::function<bool(uint16_t)> keyHandler;
  Answerer answerer;  // set: the board answers every wait itself

  std::string pending;              // output not yet written
  bool lineGone = false;            // the connection failed; output is dropped from then on
  bool afterCarriageReturn = false; // a LF right after CR belongs to the same Enter
  bool inKeyHandler = false;        // keys read by the handler itself are not offered again
  int linesShown = 0;               // lines since MoreReset or the last more prompt
  int emptyPolls = 0;               // GetKey polls in a row that found nothing
  std::string held;                 // read too far (after a broken sequence), read again first
  bool goneAhead = false;           // the line went while reading ahead: told after the held bytes

  // --- Output ---
  void Send(std::string_view bytes) {
    emptyPolls = 0;
    if (lineGone) return;
    pending.append(bytes.data(), bytes.size());
    if (pending.size() >= kFlushAt) Flush();
  }

  void SendCharacter(uint8_t character) {
    emptyPolls = 0;
    if (lineGone) return;
    if (character >= 0x80 && options.utf8)
      AppendCp437AsUtf8(pending, character);
    else
      pending += static_cast<char>(character);
    if (pending.size() >= kFlushAt) Flush();
  }

  void SendColour(uint8_t attribute) {
    if (!options.ansi) return;
    char sequence[32];
    std::snprintf(sequence, sizeof sequence, "\x1b[0;%s%s3%d;4%dm", (attribute & 0x08) ? "1;" : "",
                  (attribute & 0x80) ? "5;" : "", kAnsiColourOfPc[attribute & 0x07],
                  kAnsiColourOfPc[(attribute >> 4) & 0x07]);
    Send(sequence);
  }

  void Flush() {
    if (beforeFlush) beforeFlush();
    if (pending.empty()) return;
    if (lineGone) {
      pending.clear();
      return;
    }
    bool written = connection->Write(pending);
    pending.clear();
    if (!written) LineGone();
  }

  // The line is gone: output stops here, and the hang-up callback (which
  // normally does not return) ends the call.
  void LineGone() {
    lineGone = true;
    pending.clear();
    if (hangUp) hangUp();
  }

  // --- Input ---
  // One byte, output flushed first; kHungUp after the hang-up callback
  // (should it return).
  int ReadByte(int timeoutMs) {
    if (!held.empty()) {
      int byte = static_cast<uint8_t>(held.front());
      held.erase(0, 1);
      return byte;
    }
    Flush();
    if (lineGone || goneAhead) {
      LineGone();
      return kHungUp;
    }
    NoteOutsideNews();  // what was typed
    int byte = connection->ReadByte(timeoutMs);
    if (byte == kHungUp) {
      LineGone();
      return kHungUp;
    }
    return byte;
  }

  // The rest of ESC [ ... or ESC O ...: a keypad digit for a cursor key,
  // kDropped for any other sequence or one cut short.
  int ReadCursorSequence(int introducer) {
    int number = 0;
    for (size_t length = 0; length < kLongestSequence; ++length) {
      int byte = ReadByte(kSequenceWaitMs);
      if (byte == kHungUp) return kHungUp;
      if (byte == kNoByte) return kDropped;
      if (introducer == '[' && byte >= '0' && byte <= '9') {
        number = number * 10 + (byte - '0');
        if (number > 999) number = 999;
        continue;
      }
      if (introducer == '[' && byte == ';') continue;
      if (byte >= 0x40 && byte <= 0x7E) {
        int digit = CursorKeyDigit(static_cast<char>(byte), number);
        return digit ? digit : kDropped;
      }
      return kDropped;  // not a sequence a key sends
    }
    return kDropped;
  }

  // What follows an ESC: a cursor key, Alt-J, or nothing (a lone ESC, or a
  // sequence the console gives no meaning).
  int ReadEscape() {
    for (;;) {
      int byte = ReadByte(kSequenceWaitMs);
      if (byte == kHungUp) return kHungUp;
      if (byte == kNoByte) return kDropped;
      if (byte == 0x1B) continue;  // ESC ESC: the second one starts over
      if (byte == '[' || byte == 'O') return ReadCursorSequence(byte);
      if (byte == 'j' || byte == 'J') return kAltJ;
      return kDropped;
    }
  }

  // A character typed on a UTF-8 terminal, as CP437 ("?" when CP437 has
  // no such character); kDropped when the sequence is broken, and a byte
  // that broke it is read again as a key of its own.
  int ReadUtf8(int lead) {
    std::string sequence(1, static_cast<char>(lead));
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    while (sequence.size() < length) {
      int byte = ReadByte(kSequenceWaitMs);
      if (byte == kHungUp) return kHungUp;
      if (byte == kNoByte) return kDropped;
      if ((byte & 0xC0) != 0x80) {
        ReadAgain(std::string(1, static_cast<char>(byte)));
        return kDropped;
      }
      sequence += static_cast<char>(byte);
    }
    return static_cast<uint8_t>(Utf8ToCp437(sequence)[0]);
  }

  // A byte read ahead of the key it may belong to: a hang-up is told only
  // once the keys before it have been read.
  int ReadAhead(int timeoutMs) {
    if (!held.empty() || lineGone || goneAhead) return ReadByte(timeoutMs);
    Flush();
    NoteOutsideNews();  // what was typed
    int byte = connection->ReadByte(timeoutMs);
    if (byte == kHungUp) goneAhead = true;
    return byte;
  }

  // Bytes read ahead that make no sequence: they are the next keys.
  void ReadAgain(const std::string& bytes) { held.insert(0, bytes); }

  // A '*' that may start a ZMODEM header: the caller's transfer program
  // saying goodbye once the board's program has ended (its ZFIN a round
  // trip late). A header is dropped; a '*' that starts none is a key, and
  // what was read after it is read again.
  int ReadAfterZpad() {
    std::string after;
    for (;;) {
      int byte = ReadAhead(kSequenceWaitMs);
      if (byte == kZdle) return DropFrame();
      if (byte == kZpad && after.empty()) {
        after += static_cast<char>(byte);
        continue;
      }
      if (byte >= 0) after += static_cast<char>(byte);
      ReadAgain(after);
      return kZpad;  // a hang-up right after a '*' of his own comes after it
    }
  }

  // The rest of a ZMODEM frame after its ZDLE: a hex header up to its line
  // end and XON, anything else (a binary header, a cancel's run of CAN and
  // backspaces) to the end of its burst; then an "OO" (a sender's over and
  // out) that follows at once. None of it is a key.
  int DropFrame() {
    int byte = ReadByte(kSequenceWaitMs);
    if (byte == 'B') {
      for (int length = 0; length < kHexHeaderLength && byte != kHungUp; ++length) {
        byte = ReadByte(kSequenceWaitMs);
        if (byte < 0 || (byte & 0x7F) == '\n') break;
      }
    } else {
      for (size_t length = 0; byte >= 0 && length < kLongestFrameBurst; ++length) byte = ReadByte(kSequenceWaitMs);
    }
    if (byte == kHungUp) return kHungUp;
    byte = ReadByte(kSequenceWaitMs);
    if (byte == kXon) byte = ReadByte(kSequenceWaitMs);
    std::string after;
    if (byte == 'O') {
      byte = ReadByte(kSequenceWaitMs);
      if (byte == 'O') return kDropped;
      after = "O";
    }
    if (byte == kHungUp) return kHungUp;
    if (byte >= 0) after += static_cast<char>(byte);
    ReadAgain(after);
    return kDropped;
  }

  // Turns the bytes of one key press into its key code.
  int DecodeKey(int byte) {
    bool afterCr = afterCarriageReturn;
    afterCarriageReturn = byte == '\r';
    if (byte == '\r') return '\r';
    if (byte == 0) return kDropped;                    // telnet's CR NUL, or noise
    if (byte == '\n') return afterCr ? kDropped : '\r'; // CR LF is one Enter, a lone LF is one too
    if (byte == 0x1B) return ReadEscape();
    if (byte == kZpad) return ReadAfterZpad();
    if (byte == kZdle) return DropFrame();
    if (options.utf8 && byte >= 0x80) return byte >= 0xC2 && byte <= 0xF4 ? ReadUtf8(byte) : kDropped;
    return byte;
  }

  // One key if one comes within timeoutMs: its code, kNoByte (none, or a
  // key the handler used) or kHungUp. Cursor keys become keypad digits
  // where cursorKeys is set and are dropped elsewhere.
  int ReadKey(int timeoutMs, bool cursorKeys) {
    int byte = ReadByte(timeoutMs);
    if (byte < 0) return byte;
    int key = DecodeKey(byte);
    if (key == kHungUp) return kHungUp;
    if (key == kDropped) return kNoByte;
    if (!cursorKeys && byte == 0x1B && key != kAltJ) return kNoByte;
    if (OfferToHandler(key)) return kNoByte;
    return key;
  }

  bool OfferToHandler(int key) {
    if (!keyHandler || inKeyHandler) return false;
    struct Guard {
      bool& flag;
      explicit Guard(bool& f) : flag(f) { flag = true; }
      ~Guard() { flag = false; }
    } guard(inKeyHandler);
    return keyHandler(static_cast<uint16_t>(key));
  }

  // Waits for a key, calling the idle callback between polls; where the
  // board answers for itself, the answerer gives the key.
  int WaitKey(bool cursorKeys, const Prompt& prompt) {
    if (answerer) return Answer(prompt);
    for (;;) {
      int key = ReadKey(kIdlePollMs, cursorKeys);
      if (key != kNoByte) return key;
      if (idle) idle();
    }
  }

  int Answer(const Prompt& prompt) {
    Flush();
    if (idle) idle();
    int key = lineGone ? kHungUp : answerer(prompt);
    if (key == kHungUp) LineGone();
    return key;
  }

  void WaitForEnter() {
    for (;;) {
      int key = WaitKey(true, Prompt{PromptKind::kEnter});
      if (key == kHungUp || key == '\r') return;
    }
  }

  // The line editor: keys of the mode up to maxLength, Backspace, Enter.
  // Echoed, or (a password) not shown at all, not even by its length.
  void EditLine(char* buffer, int maxLength, int mode, bool echo) {
    if (buffer == nullptr) return;
    int length = 0;
    buffer[0] = 0;  // zero-ended at every step, whatever ends the call
    for (;;) {
      int key = WaitKey(false, Prompt{PromptKind::kLine});
      if (key == kHungUp) return;
      if (key == '\r') break;
      if (key == 0x08 || key == 0x7F) {
        if (length > 0) {
          buffer[--length] = 0;
          if (echo) Send("\b \b");
        }
        continue;
      }
      if (key > 0xFF || length >= maxLength || !AcceptedInMode(mode, key)) continue;
      buffer[length++] = static_cast<char>(key);
      buffer[length] = 0;
      if (echo) SendCharacter(static_cast<uint8_t>(key));
    }
    Send("\r\n");
  }

  void ClearLine(size_t width) {
    if (options.ansi) {
      Send("\r\x1b[K");
    } else {
      Send("\r");
      Send(std::string_view("                                        ").substr(0, width));
      Send("\r");
    }
  }

  int PageLength() const {
    int lines = options.screenLines >= 2 ? options.screenLines : 24;
    return lines - 1;
  }
};

Console::Console(Connection& connection, ConsoleOptions options)
    : impl_(std::make_shared<Impl>()) {
  impl_->connection = &connection;
  impl_->options = options;
  impl_->afterCarriageReturn = options.afterCarriageReturn;
}

void Console::SetHangUp(std::function<void()> hangUp) { impl_->hangUp = std::move(hangUp); }
void Console::SetIdle(std::function<void()> idle) { impl_->idle = std::move(idle); }
void Console::SetBeforeFlush(std::function<void()> beforeFlush) {
  impl_->beforeFlush = std::move(beforeFlush);
}
void Console::SetKeyHandler(std::function<bool(uint16_t key)> handler) {
  impl_->keyHandler = std::move(handler);
}
void Console::SetAnswerer(Answerer answerer) { impl_->answerer = std::move(answerer); }

const ConsoleOptions& Console::Options() const { return impl_->options; }
bool Console::AfterCarriageReturn() const { return impl_->afterCarriageReturn; }
void Console::SetScreenLines(int lines) { impl_->options.screenLines = lines; }

// --- Output ---

void Console::Print(std::string_view text) {
  Impl& c = *impl_;
  for (size_t at = 0; at < text.size();) {
    // A run of bytes sent as they are goes into the output in one piece,
    // cut where a byte at a time would have filled the buffer, so the
    // output is written in the same pieces (a message counter, its
    // backspaces included, is one such run).
    size_t run = at;
    while (run < text.size() && IsSentAsItIs(text[run])) ++run;
    if (run > at) {
      const size_t room = c.pending.size() < kFlushAt ? kFlushAt - c.pending.size() : 1;
      const size_t take = std::min(run - at, room);
      c.Send(text.substr(at, take));
      at += take;
      continue;
    }
    uint8_t character = static_cast<uint8_t>(text[at++]);
    switch (character) {
      case '\n':
        c.Send("\r\n");
        ++c.linesShown;
        break;
      case '\r':
        c.Send("\r");
        break;
      case 0x08:
        c.Send("\b");
        break;
      case '\t':
        c.WaitForEnter();
        break;
      case 0x0C:
        c.Send(c.options.ansi ? "\x1b[2J\x1b[H" : c.options.formFeeds ? "\f" : "\r\n");
        c.linesShown = 0;
        break;
      default:
        if (uint8_t attribute = ColourOfCode(character)) {
          c.SendColour(attribute);
        } else if (IsPrintable(character)) {
          c.SendCharacter(character);
        }
        // Any other control byte (ESC among them) is dropped: text that
        // callers typed cannot move the cursor or reprogram a terminal.
        break;
    }
  }
}

void Console::SetColor(uint8_t attribute) { impl_->SendColour(attribute); }

void Console::Bell() { impl_->Send("\a"); }

void Console::GotoXY(int column, int row) {
  if (!impl_->options.ansi) return;
  char sequence[32];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row < 1 ? 1 : row, column < 1 ? 1 : column);
  impl_->Send(sequence);
}

void Console::ClearEol() {
  if (impl_->options.ansi) impl_->Send("\x1b[K");
}

void Console::MoreReset() { impl_->linesShown = 0; }

bool Console::MoreCheck() {
  Impl& c = *impl_;
  if (c.linesShown < c.PageLength()) return true;
  c.Send(kMorePrompt);
  int key = c.WaitKey(true, Prompt{PromptKind::kMore});
  c.ClearLine(sizeof kMorePrompt - 1);
  c.linesShown = 0;
  if (key == kHungUp) return false;
  return key != 'n' && key != 'N' && key != 'q' && key != 'Q';
}

void Console::Flush() { impl_->Flush(); }

void Console::Close() {
  impl_->Flush();
  impl_->lineGone = true;
}

// --- Input ---

char Console::Hotkey(const char* keys) {
  for (;;) {
    int key = impl_->WaitKey(true, Prompt{PromptKind::kHotkey, keys});
    if (key == kHungUp) return 0;
    if (key > 0xFF) continue;
    // An empty key set takes any key rather than waiting for ever.
    if (keys == nullptr || *keys == 0 || (key != 0 && std::strchr(keys, key) != nullptr))
      return static_cast<char>(key);
  }
}

char Console::GetKey() {
  Impl& c = *impl_;
  if (c.answerer) {  // no caller types ahead
    c.Flush();
    if (c.idle) c.idle();
    return 0;
  }
  int key = c.ReadKey(c.emptyPolls >= kBusyPolls ? kBusyPollWaitMs : 0, true);
  if (key == kNoByte) {
    if (c.emptyPolls < kBusyPolls) ++c.emptyPolls;
    if (c.idle) c.idle();
  } else {
    c.emptyPolls = 0;
  }
  if (key < 0 || key > 0xFF) return 0;
  return static_cast<char>(key);
}

void Console::Input(char* buffer, int maxLength, int mode) {
  impl_->EditLine(buffer, maxLength, mode, true);
}

void Console::InputHidden(char* buffer, int maxLength) {
  impl_->EditLine(buffer, maxLength, 0, false);
}

int Console::Ask(int defaultYes) {
  int answer = defaultYes ? 1 : 0;
  for (;;) {
    int key = impl_->WaitKey(true, Prompt{PromptKind::kYesNo});
    if (key == kHungUp) return answer;
    if (key == 'y' || key == 'Y') {
      answer = 1;
      break;
    }
    if (key == 'n' || key == 'N') {
      answer = 0;
      break;
    }
    if (key == '\r') break;
  }
  impl_->Send(answer ? "Yes\r\n" : "No\r\n");
  return answer;
}

void Console::WaitForEnter() { impl_->WaitForEnter(); }

}  // namespace board
