#include "tools/app_cli/cli_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool is_option_word(const std::string& word) { return word.size() >= 2 && word.starts_with("--"); }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Optional sign, digits with an optional fraction (".5" and "5." too), an
// optional exponent.
bool is_decimal_literal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!all_digits(text.substr(i))) return false;
    return true;
  }
  return i == text.size();
}

}  // namespace

std::optional<int64_t> parse_signed_i64(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!all_digits(digits)) return std::nullopt;
  int64_t value = 0;
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Json parse_cli_option_value(std::string_view raw) {
  const std::string text = trim_text(raw);
  const std::string lower = text_ascii_lower(text);
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (auto integer = parse_signed_i64(text)) return *integer;
  if (is_decimal_literal(text)) {
    const double number = std::strtod(text.c_str(), nullptr);
    if (std::isfinite(number)) return number;
  }
  return text;
}

Result<ParsedCliOptions> parse_cli_options(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (word == "--") return Error{"invalid empty option"};
  ParsedCliOptions parsed;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!is_option_word(word)) {
      parsed.positional.push_back(word);
      continue;
    }
    const std::string name = word.substr(2);
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      parsed.options[name.substr(0, eq)] = parse_cli_option_value(std::string_view(name).substr(eq + 1));
    } else if (i + 1 < words.size() && (words[i + 1].size() == 1 || !words[i + 1].starts_with("--"))) {
      parsed.options[name] = parse_cli_option_value(words[i + 1]);
      ++i;
    } else {
      parsed.options[name] = true;
    }
  }
  return parsed;
}

}  // namespace zarvo
