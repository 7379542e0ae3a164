// Unicode lower-casing over the C library's wide-character tables of the
// C.UTF-8 locale, with the two mappings those tables cannot express (one
// character to two, and the context-dependent final sigma). ASCII text, the
// common case for paths and code, never leaves the fast loop.
#include "helpers/unicode_lower.h"

#include <locale.h>
#include <wctype.h>

#include "core/utf8.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

locale_t utf8_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

bool is_letter(char32_t cp, locale_t locale) { return locale && iswalpha_l(static_cast<wint_t>(cp), locale); }

// Blocks whose characters have no lower case of their own (CJK symbols,
// kana, ideographs, Hangul syllables), copied as they are.
bool has_no_case(char32_t cp) { return (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3); }

}  // namespace

std::string unicode_lower(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  // The leading ASCII run, lowered at its size.
  std::string out = text_ascii_lower(text.substr(0, i));
  if (i == text.size()) return out;
  out.reserve(text.size());

  const locale_t locale = utf8_locale();
  // Letters around a capital sigma decide its form, so the previous code
  // point is kept and the next one looked at.
  char32_t previous = i > 0 ? static_cast<unsigned char>(text[i - 1]) : 0;
  while (i < text.size()) {
    // ASCII between the others (a dash or quote in Latin text) is lowered
    // without decoding.
    if (const char c = text[i]; static_cast<unsigned char>(c) < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      previous = static_cast<unsigned char>(c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = utf8_decode_at(text, i, cp);
    if (len == 0) {  // an invalid byte is copied back unchanged
      out.push_back(text[i++]);
      previous = 0;
      continue;
    }
    if (has_no_case(cp)) {
      out.append(text.substr(i, len));
    } else if (cp == 0x130) {
      out += "i\xCC\x87";
    } else if (cp == 0x3A3) {
      char32_t next = 0;
      const bool has_next = i + len < text.size() && utf8_decode_at(text, i + len, next) != 0;
      const bool final_form = is_letter(previous, locale) && !(has_next && is_letter(next, locale));
      utf8_append(out, final_form ? 0x3C2 : 0x3C3);
    } else {
      utf8_append(out, locale ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)) : cp);
    }
    previous = cp;
    i += len;
  }
  return out;
}

}  // namespace zarvo
