// The shared account rules: platform ids and aliases, the platform check,
// the account id rule, the digest and the newest-first order.
#include "accounts/account_rules.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(AccountPlatform, AliasesAndWellFormedIdsParse) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"xhs", "xiaohongshu"},     {" XHS ", "xiaohongshu"},
      {"RedNote", "xiaohongshu"}, {"\u3000rednote\t", "xiaohongshu"},
      {"小红书", "xiaohongshu"},  {"xiaohongshu", "xiaohongshu"},
      {"B站", "bilibili"},        {"哔哩哔哩", "bilibili"},
      {"TWITTER", "x"},           {"WeChat", "wechat"},
      {"公众号", "wechat"},       {"weixin", "wechat"},
      {"抖音", "douyin"},         {"快手", "kuaishou"},
      {"weibo", "weibo"},         {"my_site-2", "my_site-2"},
  };
  for (const auto& [text, id] : cases) {
    auto parsed = parse_account_platform(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(*parsed, id) << text;
  }
}

TEST(AccountPlatform, MalformedTextsAreRefused) {
  for (const char* text : {"", "   ", "we ibo", "weibo!", "ｘｈｓ", "a/b", "..", "平台"}) {
    auto parsed = parse_account_platform(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), "平台标识无效") << text;
  }
}

TEST(AccountPlatform, RequestPlatformCheck) {
  EXPECT_TRUE(check_request_platform(std::nullopt, "douyin").ok());
  EXPECT_TRUE(check_request_platform("抖音", "douyin").ok());
  auto other = check_request_platform("bilibili", "douyin");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "请求平台与账号档案平台不一致");
  auto malformed = check_request_platform("no such!", "douyin");
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.error(), "平台标识无效");
}

TEST(AccountTextHash, IsStableAndHasNoLeadingZeros) {
  EXPECT_EQ(text_hash_hex("abc"), "ef09e0f4895a251d");
  EXPECT_EQ(text_hash_hex("abc"), text_hash_hex("abc"));
  EXPECT_NE(text_hash_hex("abc"), text_hash_hex("abd"));
  // Over many texts some digest lies below 16^15 and is written shorter.
  bool shorter = false;
  for (int i = 0; i < 200 && !shorter; ++i) {
    std::string hex = text_hash_hex("text-" + std::to_string(i));
    EXPECT_NE(hex.front(), '0');
    EXPECT_LE(hex.size(), 16u);
    shorter = hex.size() < 16;
  }
  EXPECT_TRUE(shorter);
}

TEST(AccountIdRule, UserIdThenHomePageThenPlatformAndTime) {
  EXPECT_EQ(account_id_for("xhs", trim_to_option(std::string("  u-1  ")), std::nullopt, "1"), "account-u-1");
  EXPECT_EQ(account_id_for("xhs", std::string("a/b.c"), std::nullopt, "1"), "account-a-b-c");
  EXPECT_EQ(account_id_for("xhs", std::string("./-/."), std::nullopt, "1"), "account-root");
  EXPECT_EQ(account_id_for("xhs", std::nullopt, std::string("https://h/u"), "1"),
            "account-" + text_hash_hex("https://h/u"));
  EXPECT_EQ(account_id_for(" xhs", std::nullopt, std::nullopt, "42"), "account-" + text_hash_hex(" xhs:42"));
  EXPECT_FALSE(trim_to_option(std::string(" \t ")).has_value());
  EXPECT_FALSE(trim_to_option(std::nullopt).has_value());
}

TEST(AccountRecordOrder, DateKeysThenIdsNewestFirst) {
  std::vector<Json> records{
      Json{{"id", "none-a"}},
      Json{{"id", "p"}, {"updatedAt", " "}, {"publishedAt", "300"}},
      Json{{"id", "c"}, {"capturedAt", "200"}, {"createdAt", "999"}},
      Json{{"id", "u2"}, {"updatedAt", "500"}},
      Json{{"id", "none-b"}},
      Json{{"id", "u1"}, {"updatedAt", "500"}},
      Json{{"id", "t"}, {"updatedAt", "1000"}},
  };
  std::stable_sort(records.begin(), records.end(), newer_record_first);
  std::vector<std::string> ids;
  for (const Json& r : records) ids.push_back(r["id"].get<std::string>());
  // "500" > "300" > "200" > "1000" as texts; undated last, by descending id.
  EXPECT_EQ(ids, (std::vector<std::string>{"u2", "u1", "p", "c", "t", "none-b", "none-a"}));
  EXPECT_EQ(record_date_key(Json{{"updatedAt", 5}, {"createdAt", " 7 "}}), "7");
  EXPECT_EQ(record_date_key(Json::array()), "");
}

}  // namespace
}  // namespace zarvo
