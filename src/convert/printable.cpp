#include "convert/printable.h"

#include <algorithm>
#include <cstdint>

namespace {

// The length of the valid UTF-8 character at the start of `text`, or 0 where there is none:
// the shortest form of a scalar value (no surrogates, nothing beyond U+10FFFF).
size_t ValidUtf8Length(std::string_view text) {
  auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // shorter forms
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, uint8_t byte) {
  constexpr char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    size_t length = lead < 0x80 ? 1 : ValidUtf8Length(text);
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    bool escaped = length == 0 || lead < 0x20 || lead == 0x7F ||
                   (lead == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0);
    length = std::max<size_t>(length, 1);
    if (escaped) {
      for (char byte : text.substr(0, length)) AppendEscaped(out, static_cast<uint8_t>(byte));
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string JsonString(std::string_view text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  while (!text.empty()) {
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    const size_t length = lead < 0x80 ? 1 : ValidUtf8Length(text);
    if (length == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (lead == '"' || lead == '\\') {
      out += '\\';
      out += char(lead);
    } else if (lead < 0x20 || lead == 0x7F) {
      out += "\\u00";
      out += digits[lead >> 4];
      out += digits[lead & 0x0F];
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}
