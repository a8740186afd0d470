/*
 * Formats a printf subset into a bounded buffer for wsprintf. FormatBounded walks the format,
 * parses each directive's flags, width, precision and size into a Directive, and passes numbers,
 * strings and characters to EmitNumber, EmitText or EmitField, which all write through Output.
 * Output drops characters past size-1 and Finish always terminates, so the count returned is what
 * was stored.
 */
#include "platform/base/Format.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Collects output into a caller buffer of fixed capacity; everything past
// the capacity (less the terminator) is dropped, never written.
class Output {
 public:
  // limit_ is size-1 so one byte always remains for the terminator; FormatBounded refuses sizes
  // below 1.
  Output(char* buffer, int size) : buffer_(buffer), limit_(size - 1) {}

  void Put(char c) {
    if (length_ < limit_) buffer_[length_++] = c;
  }
  void Repeat(char c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  void Write(const char* text, int count) {
    for (int i = 0; i < count; ++i) Put(text[i]);
  }
  int Finish() {
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  int limit_;
  int length_ = 0;
};

struct Directive {
  bool leftAlign = false;
  bool zeroPad = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
};

// Lays out a field of the given body, with an optional prefix (sign or 0x)
// that zero padding goes after.
void EmitField(Output& out, const Directive& directive, const char* prefix, const char* body, int bodyLength,
               int zeros) {
  const int prefixLength = static_cast<int>(std::strlen(prefix));
  const int length = prefixLength + zeros + bodyLength;
  // Example: width 6, prefix "-", body "42" gives length 3 and padding 3, so "   -42", or "-00042"
  // with the '0' flag.
  const int padding = directive.width > length ? directive.width - length : 0;
  if (!directive.leftAlign && !directive.zeroPad) out.Repeat(' ', padding);
  out.Write(prefix, prefixLength);
  if (!directive.leftAlign && directive.zeroPad) out.Repeat('0', padding);
  out.Repeat('0', zeros);
  out.Write(body, bodyLength);
  if (directive.leftAlign) out.Repeat(' ', padding);
}

// The directive is a copy, so clearing zeroPad below leaves the caller's untouched.
void EmitNumber(Output& out, Directive directive, std::uint32_t magnitude, bool negative, unsigned base,
                bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[16];
  int length = 0;
  char reversed[16];
  // The do-while yields one digit for zero; 32 bits need at most 10 decimal or 8 hex digits.
  do {
    reversed[length++] = digits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  for (int i = 0; i < length; ++i) text[i] = reversed[length - 1 - i];
  // Precision 0 prints no digits for zero, leaving only the width padding.
  if (directive.precision == 0 && length == 1 && text[0] == '0') length = 0;
  // Precision is a minimum digit count: "%.5x" of 0x1F gives 3 zeros, so "0001f".
  const int zeros = directive.precision > length ? directive.precision - length : 0;
  // A given precision turns off the '0' flag.
  if (directive.precision >= 0) directive.zeroPad = false;
  const char* prefix = "";
  // '#' adds 0x only to hex with digits: "%#x" of 0 gives "0x0", "%#.0x" of 0 gives nothing.
  if (negative) prefix = "-";
  else if (directive.alternate && base == 16 && length > 0) prefix = upper ? "0X" : "0x";
  EmitField(out, directive, prefix, text, length, zeros);
}

void EmitText(Output& out, Directive directive, const char* text) {
  // A null string prints "(null)".
  if (text == nullptr) text = "(null)";
  // Reading stops at precision, so the text need not be terminated within that many characters.
  int length = 0;
  while (text[length] != '\0' && (directive.precision < 0 || length < directive.precision)) ++length;
  directive.zeroPad = false;
  EmitField(out, directive, "", text, length, 0);
}

int ReadNumber(const char*& cursor) {
  int value = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    // Digits past the cap are consumed but the value stays below 1000000.
    if (value < 100000) value = value * 10 + (*cursor - '0');
    ++cursor;
  }
  return value;
}

}  // namespace

// Integer conversions read 32-bit arguments: 'l' names the 32-bit long of
// the system's interfaces (LONG, DWORD), and 'h' shortens to 16 bits.
int FormatBounded(char* buffer, int size, const char* format, va_list arguments) {
  // Answers 0, writing nothing, without a usable buffer.
  if (buffer == nullptr || size <= 0) return 0;
  Output out(buffer, size);
  if (format == nullptr) return out.Finish();
  const char* cursor = format;
  while (*cursor != '\0') {
    if (*cursor != '%') {
      out.Put(*cursor++);
      continue;
    }
    ++cursor;
    if (*cursor == '%') {
      out.Put(*cursor++);
      continue;
    }
    Directive directive;
    for (;; ++cursor) {
      if (*cursor == '-') directive.leftAlign = true;
      else if (*cursor == '0') directive.zeroPad = true;
      else if (*cursor == '#') directive.alternate = true;
      else break;
    }
    directive.width = ReadNumber(cursor);
    if (*cursor == '.') {
      ++cursor;
      directive.precision = ReadNumber(cursor);
    }
    bool shortSize = false;
    // 'l' is skipped because every integer argument is read as 32 bits already.
    if (*cursor == 'l') ++cursor;
    else if (*cursor == 'h') {
      shortSize = true;
      ++cursor;
    }
    const char conversion = *cursor;
    // A format ending inside a directive stops there, printing nothing of it.
    if (conversion == '\0') break;
    ++cursor;
    switch (conversion) {
      case 'd':
      case 'i': {
        std::int32_t value = va_arg(arguments, int);
        if (shortSize) value = static_cast<std::int16_t>(value);
        const bool negative = value < 0;
        // Unsigned negation gives the magnitude of INT32_MIN too (0x80000000).
        const std::uint32_t magnitude =
            negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        EmitNumber(out, directive, magnitude, negative, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        std::uint32_t value = va_arg(arguments, unsigned int);
        if (shortSize) value &= 0xFFFFu;
        EmitNumber(out, directive, value, false, conversion == 'u' ? 10 : 16, conversion == 'X');
        break;
      }
      case 's':
        EmitText(out, directive, va_arg(arguments, const char*));
        break;
      case 'c': {
        const char text[1] = {static_cast<char>(va_arg(arguments, int))};
        directive.zeroPad = false;
        EmitField(out, directive, "", text, 1, 0);
        break;
      }
      default:
        // An unknown conversion is copied as it stands, without consuming
        // an argument.
        out.Put(conversion);
        break;
    }
  }
  return out.Finish();
}

int wvsprintf(char* buffer, const char* format, va_list arguments) {
  // The buffer is taken to hold WSPRINTF_LIMIT bytes.
  return FormatBounded(buffer, WSPRINTF_LIMIT, format, arguments);
}

int wsprintf(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = wvsprintf(buffer, format, arguments);
  va_end(arguments);
  return written;
}

}  // namespace platform
