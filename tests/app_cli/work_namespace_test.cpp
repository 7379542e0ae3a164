// The work namespace over a recording chain: the list's status filter and
// limit over "work:list", the id get requires, update's merged object and
// the texts answered before any channel.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"

namespace zarvo {
namespace {

class WorkTool : public testing::RecordingNamespace {
 protected:
  WorkTool() {
    for (int i = 0; i < 60; ++i)
      items.push_back(Json{{"id", "w-" + std::to_string(i)}, {"status", i % 3 == 0 ? "done" : "open"}});
    items.push_back(Json{{"id", "w-none"}});
    items.push_back(Json{{"id", "w-num"}, {"status", 1}});
    items.push_back("odd");
    listed = items;
  }
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "work:list") return listed;
    if (channel == "work:update") return Error{"工作项不存在"};
    return RecordingNamespace::answer(channel, payload);
  }
  std::vector<std::string> ids(const Json& result) {
    std::vector<std::string> out;
    for (const Json& item : result["workItems"]) out.push_back(item["id"]);
    return out;
  }
  Json items = Json::array();
  Json listed;
};

TEST_F(WorkTool, ListFiltersByStatusAndLimits) {
  struct Case {
    std::string command;
    Json payload;
    size_t count;
    std::string first;
    std::string last;
  };
  const Case cases[] = {
      {"work list --status done --limit 3", nullptr, 3, "w-0", "w-6"},
      {"work list", Json{{"status", "  "}}, 20, "w-0", "w-19"},
      {"work list", Json{{"status", " open "}, {"limit", 2}}, 2, "w-1", "w-2"},
      {"work list --status Done", nullptr, 0, "", ""},
      {"work list --limit 0", nullptr, 1, "w-0", "w-0"},
      {"work list --limit 80", nullptr, 50, "w-0", "w-49"},
      {"work list", Json{{"limit", 2.5}}, 20, "w-0", "w-19"},
      {"work list", Json{{"limit", -4}}, 1, "w-0", "w-0"},
      {"work list --status open --limit=50", nullptr, 40, "w-1", "w-59"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
    EXPECT_EQ(sent, std::vector<std::string>{"work:list {}"}) << c.command;
    EXPECT_EQ(r.value()["success"], true);
    const auto got = ids(r.value());
    ASSERT_EQ(got.size(), c.count) << c.command;
    if (c.count == 0) continue;
    EXPECT_EQ(got.front(), c.first) << c.command;
    EXPECT_EQ(got.back(), c.last) << c.command;
  }
  listed = Json{{"items", items}};
  auto other = run("work list");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other.value(), (Json{{"success", true}, {"workItems", Json::array()}}));
}

TEST_F(WorkTool, OtherVerbsAndTheirTexts) {
  struct Case {
    std::string command;
    Json payload;
    std::optional<std::string> sent;
    std::string error;
  };
  const Case cases[] = {
      {"work ready --x 1", Json{{"x", 2}}, "work:ready {}", ""},
      {"work get w-1", Json{{"id", "w-2"}}, R"(work:get {"id":"w-1"})", ""},
      {"work get --id 12 w-1", nullptr, R"(work:get {"id":"12"})", ""},
      {"work get", Json{{"id", "w-2"}}, std::nullopt, "work get requires --id"},
      {"work update --id w-1 --status done extra", Json{{"status", "open"}},
       R"(work:update {"id":"w-1","status":"open"})", "工作项不存在"},
      {"work archive", nullptr, std::nullopt, "unsupported work action: archive"},
      {"work List", nullptr, std::nullopt, "unsupported work action: List"},
      {"work archive --", nullptr, std::nullopt, "invalid empty option"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    EXPECT_EQ(sent, c.sent ? std::vector<std::string>{*c.sent} : std::vector<std::string>{}) << c.command;
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
      EXPECT_EQ(r.value(), (Json{{"answer", sent.at(0).substr(0, sent[0].find(' '))}})) << c.command;
    } else {
      ASSERT_FALSE(r.ok()) << c.command;
      EXPECT_EQ(r.error(), c.error) << c.command;
    }
  }
  auto help = run("work");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("work"));
}

}  // namespace
}  // namespace zarvo
