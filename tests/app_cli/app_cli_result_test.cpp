// The command tool's result shapes and its first-text reader.
#include <gtest/gtest.h>

#include "tools/app_cli/app_cli_result.h"

namespace zarvo {
namespace {

TEST(AppCliResult, ErrorResultIsPrettyWithKeysAscending) {
  const std::string text =
      app_cli_error_result(std::string("memory.search"), "ACTION_FAILED", "boom", false, Json{{"b", 1}, {"a", 2}});
  EXPECT_EQ(text,
            "{\n  \"action\": \"memory.search\",\n  \"error\": {\n    \"code\": \"ACTION_FAILED\",\n"
            "    \"details\": {\n      \"a\": 2,\n      \"b\": 1\n    },\n    \"message\": \"boom\",\n"
            "    \"retryable\": false\n  },\n  \"ok\": false,\n  \"tool\": \"workflow\"\n}");
}

TEST(AppCliResult, ErrorResultLeavesOutBlankActionAndNullDetails) {
  struct Case {
    std::optional<std::string> action;
    std::optional<Json> details;
    bool has_action;
    bool has_details;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, false},
      {std::string("  "), Json(nullptr), false, false},
      {std::string(" x "), Json::array(), true, true},
      {std::string("x"), Json(false), true, true},
  };
  for (const Case& c : cases) {
    const Json parsed = Json::parse(app_cli_error_result(c.action, "C", "m", true, c.details));
    EXPECT_EQ(parsed.contains("action"), c.has_action);
    EXPECT_EQ(parsed["error"].contains("details"), c.has_details);
    EXPECT_EQ(parsed["error"]["retryable"], true);
  }
}

TEST(AppCliResult, SuccessEnvelopeCarriesCompatOnlyWhenGiven) {
  const Json with = app_cli_success_result("app_cli.command", Json{{"n", 1}}, Json{{"legacyToolName", "List"}});
  EXPECT_EQ(with, (Json{{"action", "app_cli.command"},
                        {"compat", {{"legacyToolName", "List"}}},
                        {"data", {{"n", 1}}},
                        {"ok", true},
                        {"tool", "workflow"}}));
  EXPECT_FALSE(app_cli_success_result("a", Json(), std::nullopt).contains("compat"));
  EXPECT_EQ(operate_compat_block(Json{{"__compat", "text"}}), std::nullopt);
  EXPECT_EQ(operate_compat_block(Json::array()), std::nullopt);
  EXPECT_EQ(operate_compat_block(Json{{"__compat", Json::object()}}), Json::object());
}

TEST(AppCliResult, FirstStringFieldSkipsBlanksAndOtherKinds) {
  const Json payload = {{"jobId", "  "}, {"id", " j1 "}, {"n", 3}};
  EXPECT_EQ(first_string_field(payload, {"jobId", "id"}), "j1");
  EXPECT_EQ(first_string_field(payload, {"n", "missing"}), std::nullopt);
  EXPECT_EQ(first_string_field(Json("id"), {"id"}), std::nullopt);
}

}  // namespace
}  // namespace zarvo
