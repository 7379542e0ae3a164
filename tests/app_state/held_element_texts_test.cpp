// The element texts a store writer holds of a list, and how deeply they nest.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app_state/store_list_texts.h"
#include "json/json_depth.h"
#include "json/json_reader.h"

namespace zarvo {
namespace {

// An element text nesting `depth` levels: "[[[ ]]]".
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The deepest nesting is asked of every list on every pass, so it is kept
// as the texts change rather than found again: after any run of changes it
// must still be the deepest of the texts the list holds, also when the
// deepest text goes (set over, erased, cut off, spliced out) and a shallower
// one is left deepest.
TEST(HeldElementTexts, TheDeepestIsTheDeepestTextHeldAfterEveryChange) {
  std::mt19937 pick(7);
  HeldElementTexts held;
  std::vector<std::string> model;
  auto depth = [&] {
    // Mostly shallow, now and then deep, once in a while past what is measured.
    const unsigned roll = pick() % 20;
    return roll == 0 ? size_t{300} : roll < 3 ? size_t{40 + pick() % 40} : size_t{pick() % 6};
  };
  auto at = [&](size_t size) { return size == 0 ? size_t{0} : static_cast<size_t>(pick() % size); };
  for (int step = 0; step < 4000; ++step) {
    const unsigned op = pick() % 6;
    if (op == 0 || model.empty()) {
      const size_t count = pick() % 12;
      held.resize(count);
      model.resize(count);
    } else if (op == 1) {
      const size_t i = at(model.size());
      std::string text = nested(depth());
      held.set(i, text);
      model[i] = text;
    } else if (op == 2) {
      const size_t i = at(model.size());
      held.erase(i);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (op == 3) {
      const size_t i = at(model.size() + 1);
      held.insert(i);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), std::string());
    } else {
      const size_t from = at(model.size() + 1);
      const size_t removed = std::min<size_t>(pick() % 4, model.size() - from);
      std::vector<std::string> texts;
      for (unsigned k = pick() % 4; k > 0; --k) texts.push_back(nested(depth()));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(from),
                  model.begin() + static_cast<std::ptrdiff_t>(from + removed));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(from), texts.begin(), texts.end());
      held.splice(from, removed, std::move(texts));
    }
    // Nesting past what the store's reader takes is counted as one level
    // beyond it.
    const size_t measured = static_cast<size_t>(JsonReader::kDepthBudget) + 1;
    size_t deepest = 0;
    for (const std::string& text : model) deepest = std::max(deepest, json_text_nesting(text, measured));
    ASSERT_EQ(held.deepest(), std::min(deepest, measured)) << "after step " << step;
    ASSERT_EQ(held.texts(), model) << "after step " << step;
  }
  held.clear();
  EXPECT_EQ(held.deepest(), 0u);
}

}  // namespace
}  // namespace zarvo
