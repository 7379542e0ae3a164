// Choosing wander material: the seeded xorshift draws, the random and the
// weighted pick, the keyword forms of the guided pick, its relevance score,
// and the brainstorm request's two halves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// One xorshift step (a zero state starts from the golden-ratio constant).
uint64_t advance_wander_generator(uint64_t state);
// Clock, process id, length and the first eight ids mixed.
uint64_t wander_pick_seed(const std::vector<Json>& cards, size_t length);
// The seed over the first eight non-empty ids of a list of `length`.
uint64_t wander_pick_seed_of_ids(const std::vector<std::string_view>& ids, size_t length);
// The random pick over the cards' raw id texts: positions into `raw_ids`,
// fresh ones first, at most three. Seeds, when given, replace the clock's.
std::vector<size_t> pick_random_wander_positions(const std::vector<std::string_view>& raw_ids,
                                                 const std::set<std::string>& recent,
                                                 std::optional<std::pair<uint64_t, uint64_t>> seeds = std::nullopt);
// Fresh cards first, then recent ones: at most three.
std::vector<Json> pick_random_wander_items(std::vector<Json> cards, const std::set<std::string>& recent);
std::vector<Json> pick_random_wander_items_seeded(std::vector<Json> cards, const std::set<std::string>& recent,
                                                  uint64_t fresh_seed, uint64_t recent_seed);
struct WeightedCard {
  Json card;
  double weight = 0;
};
// A draw proportional to weight among the 30 heaviest.
std::vector<Json> pick_weighted_wander_items(std::vector<WeightedCard> cards, size_t n, uint64_t seed);

std::string normalize_keyword_text(const std::string& text);
void push_keyword(std::vector<std::string>& keywords, std::string text);
// The guided pick's terms of the query texts (80 at most, one over for a whole CJK word).
std::vector<std::string> guided_search_terms(const std::vector<std::string>& texts);
double wander_item_relevance(const Json& card, const std::vector<std::string>& keywords, const std::string& query);

// The items and the options of a "wander:brainstorm" payload.
std::pair<std::vector<Json>, Json> read_wander_request(const Json& payload);

// A card's trimmed id text ("" when none).
std::string wander_card_id(const Json& card);

}  // namespace zarvo
