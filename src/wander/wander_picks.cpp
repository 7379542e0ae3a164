// Wander material draws and scores.
#include "wander/wander_picks.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"

namespace zarvo {

namespace {

constexpr uint64_t kGolden64 = 0x9E3779B97F4A7C15ull;

uint64_t next(uint64_t& state) {
  state = advance_wander_generator(state);
  return state;
}

bool is_cjk(char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FFF; }

// Letters and digits of the scripts the material is written in, whatever
// the process's locale says.
bool is_letter_or_digit(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  if (cp == 0xD7 || cp == 0xF7) return false;
  return (cp >= 0xC0 && cp <= 0x24F) || (cp >= 0x370 && cp <= 0x3FF && cp != 0x37E && cp != 0x387) ||
         (cp >= 0x400 && cp <= 0x52F) || (cp >= 0x3040 && cp <= 0x30FF && cp != 0x30FB) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || is_cjk(cp) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
         (cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) || (cp >= 0xFF41 && cp <= 0xFF5A);
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    size_t len = utf8_decode_at(text, pos, cp);
    if (len == 0) len = 1;
    out.push_back(cp);
    pos += len;
  }
  return out;
}

std::string encode(const std::vector<char32_t>& cps, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count && i < cps.size(); ++i) utf8_append(out, cps[i]);
  return out;
}

std::string without_spaces(const std::string& text) { return remove_white_space(text); }

}  // namespace

uint64_t advance_wander_generator(uint64_t state) {
  if (state == 0) state = kGolden64;
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

std::string wander_card_id(const Json& card) {
  if (!card.is_object()) return "";
  auto id = card.find("id");
  return id != card.end() && id->is_string() ? trim_text(id->get<std::string>()) : "";
}

uint64_t wander_pick_seed(const std::vector<Json>& cards, size_t length) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < cards.size() && i < 8; ++i) {
    std::string id;
    if (cards[i].is_object())
      if (auto it = cards[i].find("id"); it != cards[i].end() && it->is_string()) id = it->get<std::string>();
    ids.push_back(std::move(id));
  }
  return wander_pick_seed_of_ids(std::vector<std::string_view>(ids.begin(), ids.end()), length);
}

uint64_t wander_pick_seed_of_ids(const std::vector<std::string_view>& ids, size_t length) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  uint64_t ns =
      now.count() > 0 ? static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) : 0;
  uint64_t ms =
      now.count() > 0 ? static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) : 0;
  uint64_t seed = (static_cast<uint64_t>(::getpid()) << 17) ^ (static_cast<uint64_t>(length) << 33) ^ ns ^
                  ((ms << 11) | (ms >> 53));
  for (size_t i = 0; i < ids.size() && i < 8; ++i) {
    if (ids[i].empty()) continue;
    for (unsigned char b : ids[i]) {
      seed ^= static_cast<uint64_t>(b) * 0x9E3779B9ull;
      seed = advance_wander_generator(seed);
    }
  }
  return advance_wander_generator(seed);
}

std::vector<size_t> pick_random_wander_positions(const std::vector<std::string_view>& raw_ids,
                                                 const std::set<std::string>& recent,
                                                 std::optional<std::pair<uint64_t, uint64_t>> seeds) {
  std::vector<size_t> order(raw_ids.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return raw_ids[a] < raw_ids[b]; });
  std::vector<size_t> fresh, old;
  for (size_t i : order) {
    std::string_view id = trim_view(raw_ids[i]);
    if (id.empty()) continue;
    (recent.count(std::string(id)) ? old : fresh).push_back(i);
  }
  auto shuffled = [&](std::vector<size_t>& list, std::optional<uint64_t> given) {
    std::vector<std::string_view> first;
    for (size_t k = 0; k < list.size() && k < 8; ++k) first.push_back(raw_ids[list[k]]);
    uint64_t state = given ? *given : wander_pick_seed_of_ids(first, list.size());
    for (size_t k = list.size(); k >= 2; --k) {
      size_t j = static_cast<size_t>(next(state) % k);
      std::swap(list[k - 1], list[j]);
    }
  };
  shuffled(fresh, seeds ? std::optional(seeds->first) : std::nullopt);
  std::vector<size_t> out;
  for (size_t i = 0; i < fresh.size() && out.size() < 3; ++i) out.push_back(fresh[i]);
  if (out.size() < 3) {
    shuffled(old, seeds ? std::optional(seeds->second) : std::nullopt);
    for (size_t i = 0; i < old.size() && out.size() < 3; ++i) out.push_back(old[i]);
  }
  return out;
}

namespace {

std::vector<Json> pick_cards(const std::vector<Json>& cards, const std::set<std::string>& recent,
                             std::optional<std::pair<uint64_t, uint64_t>> seeds) {
  std::vector<std::string> raw(cards.size());
  for (size_t i = 0; i < cards.size(); ++i)
    if (cards[i].is_object())
      if (auto id = cards[i].find("id"); id != cards[i].end() && id->is_string()) raw[i] = id->get<std::string>();
  std::vector<std::string_view> views(raw.begin(), raw.end());
  std::vector<Json> out;
  for (size_t i : pick_random_wander_positions(views, recent, seeds)) out.push_back(cards[i]);
  return out;
}

}  // namespace

std::vector<Json> pick_random_wander_items_seeded(std::vector<Json> cards, const std::set<std::string>& recent,
                                                  uint64_t fresh_seed, uint64_t recent_seed) {
  return pick_cards(cards, recent, std::pair{fresh_seed, recent_seed});
}

std::vector<Json> pick_random_wander_items(std::vector<Json> cards, const std::set<std::string>& recent) {
  return pick_cards(cards, recent, std::nullopt);
}

std::vector<Json> pick_weighted_wander_items(std::vector<WeightedCard> cards, size_t n, uint64_t seed) {
  std::vector<Json> out;
  if (cards.empty() || n == 0) return out;
  std::stable_sort(cards.begin(), cards.end(), [](const WeightedCard& a, const WeightedCard& b) {
    if (a.weight > b.weight) return true;
    if (b.weight > a.weight) return false;
    return wander_card_id(a.card) < wander_card_id(b.card);
  });
  if (cards.size() > 30) cards.resize(30);
  uint64_t state = advance_wander_generator(seed);
  while (out.size() < n && !cards.empty()) {
    double total = 0;
    for (const auto& c : cards) total += c.weight;
    double u = static_cast<double>(next(state)) * 0x1p-64;
    double target = u * std::max(total, 0.1);
    size_t chosen = 0;
    bool found = false;
    for (size_t i = 0; i < cards.size(); ++i) {
      if (cards[i].weight >= target) {
        chosen = i;
        found = true;
        break;
      }
      target -= cards[i].weight;
    }
    if (!found) chosen = 0;
    out.push_back(std::move(cards[chosen].card));
    cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(chosen));
  }
  return out;
}

std::string normalize_keyword_text(const std::string& text) {
  std::string lower = unicode_lower(trim_text(text));
  std::string out;
  for (char32_t cp : code_points(lower)) {
    bool keep = is_letter_or_digit(cp);
    utf8_append(out, keep ? cp : U' ');
  }
  return out;
}

void push_keyword(std::vector<std::string>& keywords, std::string text) {
  text = trim_text(text);
  if (text_char_count(text) < 2) return;
  if (std::find(keywords.begin(), keywords.end(), text) == keywords.end()) keywords.push_back(std::move(text));
}

std::vector<std::string> guided_search_terms(const std::vector<std::string>& texts) {
  std::vector<std::string> terms;
  for (const std::string& text : texts) {
    for (std::string_view word : split_ascii_words(normalize_keyword_text(text))) {
      std::vector<char32_t> cps = code_points(word);
      bool cjk = std::any_of(cps.begin(), cps.end(), is_cjk);
      if (!cjk) {
        push_keyword(terms, std::string(word));
        if (terms.size() >= 80) return terms;
        continue;
      }
      if (cps.size() > 1) push_keyword(terms, std::string(word));
      for (size_t width : {size_t{2}, size_t{3}})
        for (size_t i = 0; i + width <= cps.size(); ++i) {
          push_keyword(terms, encode(cps, i, width));
          if (terms.size() >= 80) return terms;
        }
    }
  }
  return terms;
}

double wander_item_relevance(const Json& card, const std::vector<std::string>& keywords, const std::string& query) {
  if (keywords.empty() && is_blank(query)) return 0;
  auto text_of = [&card](const char* key) -> std::string {
    if (!card.is_object()) return "";
    auto it = card.find(key);
    return it != card.end() && it->is_string() ? it->get<std::string>() : "";
  };
  std::string title = normalize_keyword_text(text_of("title"));
  std::string content = normalize_keyword_text(text_of("content"));
  Json meta = card.is_object() && card.contains("meta") ? card.at("meta") : Json::object();
  std::string meta_text = normalize_keyword_text(json_compact_text(meta));
  std::string compact = without_spaces(normalize_keyword_text(query));
  double score = 0;
  if (text_char_count(compact) >= 3) {
    if (without_spaces(title).find(compact) != std::string::npos) score += 10;
    if (without_spaces(content).find(compact) != std::string::npos) score += 5;
  }
  for (const std::string& k : keywords) {
    if (title.find(k) != std::string::npos) score += 4;
    if (content.find(k) != std::string::npos) score += 2;
    if (meta_text.find(k) != std::string::npos) score += 0.75;
  }
  return score;
}

std::pair<std::vector<Json>, Json> read_wander_request(const Json& payload) {
  std::vector<Json> items;
  Json options = Json::object();
  if (payload.is_array()) {
    if (!payload.empty() && payload[0].is_array()) items.assign(payload[0].begin(), payload[0].end());
    if (payload.size() >= 2) options = payload[1];
    else if (items.empty()) items.assign(payload.begin(), payload.end());
  } else if (payload.is_object()) {
    if (payload.contains("items") && payload.at("items").is_array())
      items.assign(payload.at("items").begin(), payload.at("items").end());
    if (payload.contains("options")) options = payload.at("options");
  }
  return {std::move(items), std::move(options)};
}

}  // namespace zarvo
