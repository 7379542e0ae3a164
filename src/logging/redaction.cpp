// Redaction rules. The matchers are compiled once and shared by all threads;
// white space in them is Unicode white space, spelled out because RE2's \s is
// ASCII only. The long-base64 rule is scanned by hand: RE2 caps counted
// repetition at 1000, and the rule needs 2048.
#include "logging/redaction.h"

#include <re2/re2.h>

#include <functional>
#include <optional>
#include <vector>

#include "helpers/text_basics.h"
#include "json/json_depth.h"
#include "json/json_prewritten.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace {

// Unicode White_Space, as a character-class body.
#define ZARVO_WS_CLASS R"(\t\n\x0B\f\r\x{85}\p{Z})"

const RE2& data_url_re() {
  static const RE2 re("data:([^,;" ZARVO_WS_CLASS "]+);base64,([A-Za-z0-9+/_=-]{128,})");
  return re;
}
const RE2& bearer_re() {
  static const RE2 re(R"((?i)(authorization[)" ZARVO_WS_CLASS R"(]*:[)" ZARVO_WS_CLASS R"(]*bearer[)" ZARVO_WS_CLASS
                      R"(]+|bearer[)" ZARVO_WS_CLASS R"(]+)[a-z0-9\-_\.=+/]+)");
  return re;
}
const RE2& named_secret_re() {
  static const RE2 re(R"((?i)(api[_-]?key|access[_-]?token|refresh[_-]?token|cookie|set-cookie)[)" ZARVO_WS_CLASS
                      R"(]*[:=][)" ZARVO_WS_CLASS R"(]*[^)" ZARVO_WS_CLASS R"("',;]+)");
  return re;
}
// Secret-bearing query-string parameters (?key=..., &token=...), which the
// named-secret rule does not catch.
const RE2& query_secret_re() {
  static const RE2 re(
      R"((?i)([?&](?:key|apikey|token|auth|secret|client_secret|password|passwd|sig|signature|x-goog-api-key)=)[^&#)" ZARVO_WS_CLASS
      R"("'<>]+)");
  return re;
}
// Provider keys in the "sk-" form ("sk-...", "sk-proj-...", "sk-ant-..."),
// which error texts of the services quote back ("Incorrect API key provided:
// sk-..."); the character before must not be part of a word, so "task-..."
// stays.
const RE2& sk_key_re() {
  static const RE2 re(R"((^|[^A-Za-z0-9_])sk-[A-Za-z0-9_*-]{8,})");
  return re;
}
const RE2& home_re() {
  static const RE2 re(R"((/Users/[^/)" ZARVO_WS_CLASS R"(]+|[A-Z]:\\Users\\[^\\)" ZARVO_WS_CLASS R"(]+))");
  return re;
}
// Linux home folders: /home/<name>, and root's /root as a whole component.
const RE2& linux_home_re() {
  static const RE2 re(R"((/home/[^/)" ZARVO_WS_CLASS R"(]+))");
  return re;
}
const RE2& root_home_re() {
  static const RE2 re(R"(/root([^A-Za-z0-9._-]|$))");
  return re;
}
// A JSON member with a text value, also inside an escaped JSON text:
// the name and what precedes the value, then the value up to its end.
const RE2& json_text_member_re() {
  static const RE2 re(R"((\\?"([A-Za-z_-]+)\\?"[ \t]*:[ \t]*\\?")([^"\\]*))");
  return re;
}
const RE2& word_char_re() {
  static const RE2 re(R"([\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D}])");
  return re;
}

using Rewrite = std::function<std::string(const std::vector<std::string_view>& groups)>;

// Replaces every non-overlapping match, scanning left to right.
std::string replace_all(std::string_view text, const RE2& re, const Rewrite& rewrite) {
  const int ngroups = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> pieces(ngroups);
  std::vector<std::string_view> groups(ngroups);
  std::string out;
  size_t pos = 0;
  bool any = false;
  while (pos <= text.size() && re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED,
                                        pieces.data(), ngroups)) {
    any = true;
    size_t start = static_cast<size_t>(pieces[0].data() - text.data());
    size_t end = start + pieces[0].size();
    out.append(text.substr(pos, start - pos));
    for (int i = 0; i < ngroups; ++i)
      groups[i] = pieces[i].data() ? std::string_view(pieces[i].data(), pieces[i].size()) : std::string_view();
    out += rewrite(groups);
    if (end == start) {
      if (end < text.size()) out.push_back(text[end]);
      ++end;
    }
    pos = end;
  }
  if (!any) return std::string(text);
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

std::string base64_placeholder_numbers(std::string_view payload) {
  return "encodedChars=" + std::to_string(text_char_count(payload)) +
         " approxBytes=" + std::to_string(base64_decoded_len(payload)) + ">";
}

std::string redact_data_url_matches(std::string_view text) {
  return replace_all(text, data_url_re(), [](const std::vector<std::string_view>& g) {
    return "data:" + std::string(g[1]) + ";base64,<redacted " + base64_placeholder_numbers(g[2]);
  });
}

bool is_base64_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '_' || c == '=' || c == '-';
}

bool is_word_code_point(std::string_view text, size_t pos, size_t len) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  return RE2::FullMatch(re2::StringPiece(text.data() + pos, len), word_char_re());
}

// Whether the character ending just before byte `pos` is a word character.
bool word_before(std::string_view text, size_t pos) {
  if (pos == 0) return false;
  size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return is_word_code_point(text, start, pos - start);
}

bool word_at(std::string_view text, size_t pos) {
  if (pos >= text.size()) return false;
  size_t len = text_char_length_at(text, pos);
  return is_word_code_point(text, pos, len);
}

// \b[A-Za-z0-9+/_=-]{2048,}\b with Unicode word boundaries. Within one run of
// base64 bytes the greedy match ends at the last boundary of the run, and the
// leftmost start is the first boundary at least 2048 bytes before it.
std::string redact_long_base64_runs(std::string_view text) {
  constexpr size_t kMinRun = 2048;
  std::string out;
  size_t i = 0;
  bool changed = false;
  while (i < text.size()) {
    if (!is_base64_byte(text[i])) {
      size_t j = i + 1;
      while (j < text.size() && !is_base64_byte(text[j])) ++j;
      out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    size_t run_start = i, run_end = i;
    while (run_end < text.size() && is_base64_byte(text[run_end])) ++run_end;
    if (run_end - run_start >= kMinRun) {
      auto boundary = [&](size_t k) {
        bool before = k == run_start ? word_before(text, k) : word_at(text, k - 1);
        bool after = k == run_end ? word_at(text, k) : word_at(text, k);
        return before != after;
      };
      size_t last = run_end + 1;  // none yet
      for (size_t k = run_end; k > run_start; --k) {
        if (boundary(k)) {
          last = k;
          break;
        }
      }
      if (last <= run_end && last - run_start >= kMinRun) {
        for (size_t s = run_start; s + kMinRun <= last; ++s) {
          if (!boundary(s)) continue;
          std::string_view run = text.substr(s, last - s);
          out.append(text.substr(run_start, s - run_start));
          out += "<redacted base64 " + base64_placeholder_numbers(run);
          out.append(text.substr(last, run_end - last));
          changed = true;
          run_start = run_end;  // consumed
          break;
        }
      }
    }
    if (run_start != run_end) out.append(text.substr(run_start, run_end - run_start));
    i = run_end;
  }
  return changed ? out : std::string(text);
}

enum class MemberClass { kSecret, kPayload, kRawBody, kOther };

MemberClass member_class(std::string_view name, bool raw_body_rule) {
  if (is_secret_field_name(name)) return MemberClass::kSecret;
  std::string key = text_ascii_lower(trim_view(name));
  static const char* const kPayloadNames[] = {"dataurl",      "thumbnaildataurl", "thumbnailurl", "image_base64",
                                              "audio_base64", "b64_json",         "base64data"};
  for (const char* n : kPayloadNames)
    if (key == n) return MemberClass::kPayload;
  if (raw_body_rule && (key.find("rawbody") != std::string::npos || key == "raw")) return MemberClass::kRawBody;
  return MemberClass::kOther;
}

// What stands for a container nested deeper than the budget. Values parsed
// from outside never reach it; one built deeper in the process still leaves a
// log line instead of exhausting the stack of the walk or of its writer.
std::string too_deep_placeholder() { return "[nested deeper than " + std::to_string(kJsonNestingBudget) + " levels]"; }

// `depth` counts the arrays and objects around `value`, so the recursion is at
// most kJsonNestingBudget calls deep whatever the value holds.
Json redact_value(const Json& value, size_t limit, bool raw_body_rule, size_t depth) {
  if (value.is_string()) return Json(redact_text(value.get_ref<const std::string&>(), limit));
  if (value.is_structured() && depth >= kJsonNestingBudget) return Json(too_deep_placeholder());
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& e : value) out.push_back(redact_value(e, limit, raw_body_rule, depth + 1));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      MemberClass kind = member_class(it.key(), raw_body_rule);
      // A member written whole as text must fit the budget where it stands.
      if ((kind == MemberClass::kPayload || kind == MemberClass::kRawBody) &&
          json_value_nesting(it.value()) + depth + 1 > kJsonNestingBudget) {
        out[it.key()] = too_deep_placeholder();
        continue;
      }
      switch (kind) {
        case MemberClass::kSecret: out[it.key()] = "[REDACTED]"; break;
        case MemberClass::kPayload: {
          std::string text = it.value().is_string() ? it.value().get<std::string>() : json_compact_text(it.value());
          out[it.key()] = redact_embedded_base64(text);
          break;
        }
        case MemberClass::kRawBody: out[it.key()] = redact_text(json_compact_text(it.value()), limit); break;
        case MemberClass::kOther: out[it.key()] = redact_value(it.value(), limit, raw_body_rule, depth + 1); break;
      }
    }
    return out;
  }
  return value;
}

}  // namespace

bool is_secret_field_name(std::string_view name) {
  std::string key = text_ascii_lower(trim_view(name));
  // The snake_case and header forms, then the camelCase names this system
  // itself gives credentials in its JSON ("apiKey" of "ai_sources_json", the
  // official session's tokens, the relay's "authToken", a binding's "secret").
  static const char* const kSecretNames[] = {"authorization", "api_key",      "api-key",      "access_token",
                                             "refresh_token", "cookie",       "set-cookie",   "apikey",
                                             "accesstoken",   "refreshtoken", "clientsecret", "client_secret",
                                             "authtoken",     "auth_token",   "secret",       "password"};
  for (const char* n : kSecretNames)
    if (key == n) return true;
  return false;
}

uint64_t base64_decoded_len(std::string_view text) {
  uint64_t n = 0, pad = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 1;
    if (is_space_char_at(text, i, len)) {
      i += len;
      continue;
    }
    n += len;
    pad = text[i] == '=' ? pad + 1 : 0;
    i += len;
  }
  uint64_t whole = n * 3 / 4;
  uint64_t minus = pad < 2 ? pad : 2;
  return whole > minus ? whole - minus : 0;
}

std::string redact_embedded_base64(std::string_view text) {
  return redact_long_base64_runs(redact_data_url_matches(text));
}

std::string redact_json_secret_members(std::string_view text, std::initializer_list<std::string_view> extra_names) {
  return replace_all(text, json_text_member_re(), [&](const std::vector<std::string_view>& g) {
    bool secret = is_secret_field_name(g[2]);
    for (std::string_view name : extra_names) secret = secret || g[2] == name;
    return std::string(g[1]) + (secret && !g[3].empty() ? "[REDACTED]" : std::string(g[3]));
  });
}

std::string redact_text(std::string_view text, size_t limit) {
  // Known credentials go first, whole, before any rule can cut one apart.
  std::string s = redact_embedded_base64(remove_known_secrets(text));
  s = replace_all(s, bearer_re(), [](const auto& g) { return std::string(g[1]) + "[REDACTED]"; });
  s = redact_json_secret_members(s);
  s = replace_all(s, named_secret_re(), [](const auto&) { return std::string("[REDACTED_SECRET]"); });
  s = replace_all(s, query_secret_re(), [](const auto& g) { return std::string(g[1]) + "[REDACTED]"; });
  s = replace_all(s, sk_key_re(), [](const auto& g) { return std::string(g[1]) + "[REDACTED]"; });
  s = replace_all(s, home_re(), [](const auto&) { return std::string("~/<redacted-path>"); });
  s = remove_private_folders(s);
  s = replace_all(s, linux_home_re(), [](const auto&) { return std::string("~/<redacted-path>"); });
  s = replace_all(s, root_home_re(), [](const auto& g) { return "~/<redacted-path>" + std::string(g[1]); });
  return text_cut_with_ellipsis(trim_view(s), limit);
}

Json redact_log_fields(const Json& value, size_t limit) { return redact_value(value, limit, false, 0); }

Json redact_json_value(const Json& value, size_t limit) { return redact_value(value, limit, true, 0); }

std::string redact_auth_headers(std::string_view text, const std::optional<std::string>& secret) {
  std::string s(text);
  if (secret) {
    std::string_view needle = trim_view(*secret);
    if (!needle.empty()) {
      std::string replaced;
      size_t pos = 0, hit;
      while ((hit = s.find(needle, pos)) != std::string::npos) {
        replaced.append(s, pos, hit - pos);
        replaced += "<REDACTED>";
        pos = hit + needle.size();
      }
      replaced.append(s, pos, std::string::npos);
      s = std::move(replaced);
    }
  }
  static const RE2 auth_line(R"((?im)(authorization:[)" ZARVO_WS_CLASS R"(]*bearer[)" ZARVO_WS_CLASS R"(]+)[^\r\n]+)");
  static const RE2 sk_key(R"(sk-[A-Za-z0-9_-]+)");
  s = replace_all(s, auth_line, [](const auto& g) { return std::string(g[1]) + "<REDACTED>"; });
  s = replace_all(s, sk_key, [](const auto&) { return std::string("<REDACTED>"); });
  return std::string(trim_view(s));
}

namespace {

// Each text inside `value` handed to `rewrite` (a new text, or none to keep
// it), walked with a list of open containers instead of recursion: the value
// may nest to any depth.
void rewrite_texts_in(Json& value, const std::function<std::optional<std::string>(const std::string&)>& rewrite) {
  std::vector<Json*> open{&value};
  while (!open.empty()) {
    Json* current = open.back();
    open.pop_back();
    if (current->is_structured()) {
      for (auto& e : *current) open.push_back(&e);
      continue;
    }
    if (!current->is_string()) continue;
    if (auto rewritten = rewrite(current->get_ref<const std::string&>())) *current = std::move(*rewritten);
  }
}

}  // namespace

void redact_base64_in_json(Json& value) {
  rewrite_texts_in(value, [](const std::string& whole) -> std::optional<std::string> {
    std::string_view text = trim_view(whole);
    size_t marker = text.find(";base64,");
    if (marker == std::string_view::npos) return std::nullopt;
    std::string_view head = text.substr(0, marker);
    if (head.size() < 5 || head.substr(0, 5) != "data:") return std::nullopt;
    std::string_view payload = text.substr(marker + 8);
    return std::string(head) + ";base64,<redacted " + base64_placeholder_numbers(payload);
  });
}

std::string redact_data_urls(std::string_view text) { return redact_data_url_matches(text); }

namespace {

bool may_hold_key_shape(std::string_view text) {
  if (text.find("sk-") != std::string_view::npos) return true;
  for (size_t at = text.find_first_of("bB"); at != std::string_view::npos; at = text.find_first_of("bB", at + 1))
    if (text_ascii_lower(text.substr(at, 6)) == "bearer") return true;
  return false;
}

}  // namespace

std::string redact_credentials(std::string_view text) {
  std::string s = remove_known_secrets(text);
  if (!may_hold_key_shape(s)) return s;
  s = replace_all(s, bearer_re(), [](const auto& g) { return std::string(g[1]) + "[REDACTED]"; });
  return replace_all(s, sk_key_re(), [](const auto& g) { return std::string(g[1]) + "[REDACTED]"; });
}

void redact_credentials_in(Json& value) {
  // A part written ahead as its text (a long listing) is read back into its
  // tree first, so its texts are redacted as every other.
  if (json_holds_prewritten(value)) value = json_with_prewritten_expanded(std::move(value));
  rewrite_texts_in(value, [](const std::string& text) -> std::optional<std::string> {
    std::string redacted = redact_credentials(text);
    if (redacted == text) return std::nullopt;
    return redacted;
  });
}

}  // namespace zarvo
