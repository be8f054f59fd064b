#include "board/call/host_text_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace board {
namespace {

// One conversion: flags, width, length and the conversion's letter.
struct Conversion {
  bool left = false;  // "-"
  bool zero = false;  // "0"
  bool isLong = false;
  int width = 0;
  char letter = 0;
};

// Reads the conversion after a "%"; false for one this formatter leaves to
// vsnprintf (precision, "*", other flags, lengths and letters).
bool ReadConversion(const char*& at, Conversion& conversion) {
  for (;; ++at) {
    if (*at == '-')
      conversion.left = true;
    else if (*at == '0')
      conversion.zero = true;
    else
      break;
  }
  for (; *at >= '0' && *at <= '9'; ++at) {
    conversion.width = conversion.width * 10 + (*at - '0');
    if (conversion.width > 4096) return false;
  }
  if (*at == 'l') {
    conversion.isLong = true;
    ++at;
  }
  conversion.letter = *at;
  switch (conversion.letter) {
    case 'd':
    case 'i':
    case 'u':
      break;
    case 's':
    case 'c':
      if (conversion.zero || conversion.isLong) return false;
      break;
    case '%':
      if (conversion.left || conversion.zero || conversion.isLong || conversion.width != 0)
        return false;
      break;
    default:
      return false;
  }
  ++at;
  return true;
}

// The text as it grows: bytes beyond the buffer are counted, not kept.
class Text {
 public:
  Text(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
  void Put(char c) {
    if (length_ + 1 < size_) buffer_[length_] = c;
    ++length_;
  }
  void Put(const char* bytes, size_t count) {
    if (length_ + 1 < size_) std::memcpy(buffer_ + length_, bytes, std::min(count, size_ - 1 - length_));
    length_ += count;
  }
  void Fill(char c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  // A field of width: the bytes with sign (or nothing) before them, padded
  // on the left with blanks or zeros (zeros go after the sign), or on the
  // right with blanks.
  void Field(const Conversion& conversion, std::string_view sign, const char* bytes, size_t count) {
    const int used = static_cast<int>(sign.size() + count);
    const int padding = conversion.width > used ? conversion.width - used : 0;
    if (conversion.left) {
      Put(sign.data(), sign.size());
      Put(bytes, count);
      Fill(' ', padding);
    } else if (conversion.zero) {
      Put(sign.data(), sign.size());
      Fill('0', padding);
      Put(bytes, count);
    } else {
      Fill(' ', padding);
      Put(sign.data(), sign.size());
      Put(bytes, count);
    }
  }
  int End() {
    if (size_ > 0) buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// The decimal digits of value, written backwards from end; where they start.
char* Digits(unsigned long value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

}  // namespace

// One pass over the format; a conversion this formatter leaves to
// vsnprintf has the whole text formatted by it instead, from the start.
int FormatHostText(char* buffer, size_t size, const char* format, va_list values) {
  va_list fromTheStart;
  va_copy(fromTheStart, values);
  Text text(buffer, size);
  for (const char* at = format; *at;) {
    const char* plain = std::strchr(at, '%');
    if (!plain) plain = at + std::strlen(at);
    text.Put(at, static_cast<size_t>(plain - at));
    at = plain;
    if (*at != '%') break;
    ++at;
    Conversion conversion;
    if (!ReadConversion(at, conversion)) {
      const int length = std::vsnprintf(buffer, size, format, fromTheStart);
      va_end(fromTheStart);
      return length;
    }
    char digits[24];
    char* const end = digits + sizeof digits;
    switch (conversion.letter) {
      case 'd':
      case 'i': {
        long value = conversion.isLong ? va_arg(values, long) : va_arg(values, int);
        unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value)
                                            : static_cast<unsigned long>(value);
        char* start = Digits(magnitude, end);
        text.Field(conversion, value < 0 ? "-" : "", start, static_cast<size_t>(end - start));
        break;
      }
      case 'u': {
        unsigned long value = conversion.isLong ? va_arg(values, unsigned long) : va_arg(values, unsigned);
        char* start = Digits(value, end);
        text.Field(conversion, "", start, static_cast<size_t>(end - start));
        break;
      }
      case 's': {
        const char* value = va_arg(values, const char*);
        if (!value) value = "(null)";
        text.Field(conversion, "", value, std::strlen(value));
        break;
      }
      case 'c': {
        char value = static_cast<char>(va_arg(values, int));
        text.Field(conversion, "", &value, 1);
        break;
      }
      case '%':
        text.Put('%');
        break;
    }
  }
  va_end(fromTheStart);
  return text.End();
}

}  // namespace board
