#include "events/tool_call_guard.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using Digests = std::vector<InteractiveToolOutcomeDigest>;

Digests iteration(std::initializer_list<std::pair<const char*, const char*>> calls) {
  Digests out;
  for (auto [name, result] : calls) out.push_back(make_tool_outcome_digest(name, Json{{"q", name}}, true, result));
  return out;
}

// Runs a sequence of iterations and reports after which ones the notice came.
std::vector<bool> run(const std::vector<Digests>& iterations) {
  RepeatedToolCallGuardState state;
  std::vector<bool> notices;
  for (const auto& it : iterations) notices.push_back(guard_repeated_tool_calls(state, it).has_value());
  return notices;
}

TEST(RepeatedToolCallGuard, Sequences) {
  Digests a = iteration({{"read", "r1"}, {"search", "s1"}});
  Digests b = iteration({{"read", "r2"}});
  Digests a_reordered = iteration({{"search", "s1"}, {"read", "r1"}});
  Digests a_other_result = iteration({{"read", "r1"}, {"search", "s2"}});
  EXPECT_EQ(run({a, a}), (std::vector<bool>{false, true}));
  EXPECT_EQ(run({a, a, a}), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(run({a, b, a}), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(run({a, {}, a}), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(run({a, a_reordered}), (std::vector<bool>{false, false}));
  EXPECT_EQ(run({a, a_other_result}), (std::vector<bool>{false, false}));
}

TEST(RepeatedToolCallGuard, NoticeIsStoredAndResultsEqualBeyond240CharactersCount) {
  std::string head(240, 'x');
  Digests first{make_tool_outcome_digest("read", Json::object(), true, head + "tail one")};
  Digests second{make_tool_outcome_digest("read", Json::object(), true, head + "tail two")};
  RepeatedToolCallGuardState state;
  EXPECT_FALSE(guard_repeated_tool_calls(state, first));
  auto notice = guard_repeated_tool_calls(state, second);
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, kRepeatedToolCallNotice);
  EXPECT_EQ(state.pending_notice, *notice);
  // An empty iteration resets the comparison but leaves the pending notice.
  EXPECT_FALSE(guard_repeated_tool_calls(state, {}));
  EXPECT_FALSE(state.last_signature);
  EXPECT_TRUE(state.pending_notice);
}

TEST(RepeatedToolCallGuard, SignatureIsCompactInFieldOrder) {
  Digests d{make_tool_outcome_digest("read", Json{{"b", 1}, {"a", {{"d", 1}, {"c", 2}}}}, false, " line1\nline2 ")};
  EXPECT_EQ(tool_outcome_signature(d),
            R"([{"name":"read","arguments":{"a":{"c":2,"d":1},"b":1},"success":false,"summary":"line1 line2"}])");
  std::string long_result(300, 'z');
  EXPECT_EQ(make_tool_outcome_digest("x", nullptr, true, long_result).summary, std::string(240, 'z'));
}

}  // namespace
}  // namespace zarvo
