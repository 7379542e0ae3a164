// Percent-encoding and lenient base64 decoding.
#include "helpers/text_encodings.h"

#include <cstdint>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string symbol_at(std::string_view what, std::string_view text, size_t offset) {
  return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
         std::to_string(offset) + ".";
}

// Strict RFC 4648 decoding; `padded` requires canonical "=" padding,
// otherwise no "=" is allowed. Leftover bits must be zero.
Result<std::string> decode_base64(std::string_view text, bool padded) {
  std::string out;
  size_t data_len = text.size();
  if (padded) {
    if (text.size() % 4 != 0) return Error{"Invalid input length: " + std::to_string(text.size())};
    size_t pad = 0;
    while (pad < 2 && data_len > 0 && text[data_len - 1] == '=') {
      --data_len;
      ++pad;
    }
  }
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < data_len; ++i) {
    int v = base64_value(text[i]);
    if (v < 0) {
      // Trailing "=" where no padding is allowed.
      if (!padded && text[i] == '=' && text.find_first_not_of('=', i) == std::string_view::npos)
        return Error{"Invalid padding"};
      return Error{symbol_at("Invalid symbol", text, i)};
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (data_len % 4 == 1) return Error{"Invalid input length: " + std::to_string(data_len)};
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return Error{symbol_at("Invalid last symbol", text, data_len - 1)};
  return out;
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text, bool padded) { return decode_base64(text, padded); }

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> decode_base64_lenient(std::string_view text) {
  std::string cleaned;
  for (char c : trim_view(text))
    if (c != '\n' && c != '\r' && c != ' ') cleaned.push_back(c);
  auto padded = decode_base64(cleaned, true);
  if (padded.ok()) return padded;
  return decode_base64(cleaned, false);
}

std::string percent_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace zarvo
