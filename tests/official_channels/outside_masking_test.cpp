// What a caller outside the window receives of an official account reply:
// sessions at any depth without their credentials, full API keys masked,
// everything else as it was.
#include <gtest/gtest.h>

#include <vector>

#include "commands/official/account/outside_masking.h"

namespace zarvo {
namespace {

TEST(OutsideMasking, SessionsLoseTheirCredentialsAndKeysAreMasked) {
  struct Case {
    const char* what;
    Json reply;
    Json expected;
  };
  const Json user = {{"nickname", "Li"}, {"phone", "138****0000"}};
  for (const Case& c : std::vector<Case>{
           {"sign-in answer",
            {{"success", true},
             {"routeSynced", true},
             {"session",
              {{"accessToken", "a"}, {"refreshToken", "r"}, {"apiKey", "sk-1"}, {"user", user}, {"expiresAt", 5}}}},
            {{"success", true}, {"routeSynced", true}, {"session", {{"user", user}, {"expiresAt", 5}}}}},
           {"snake_case session",
            {{"session", {{"access_token", "a"}, {"refresh_token", "r"}, {"api_key", "k"}, {"tokenType", "Bearer"}}}},
            {{"session", {{"tokenType", "Bearer"}}}}},
           {"session nested in the bootstrap's state",
            {{"authState", {{"session", {{"accessToken", "a"}, {"realm", "cn"}}}}}, {"session", nullptr}},
            {{"authState", {{"session", {{"realm", "cn"}}}}}, {"session", nullptr}}},
           {"key records: a long key keeps its last four, a short one nothing",
            {{"keys", Json::array({{{"id", "1"}, {"apiKey", "sk-0123456789abcdefWXYZ"}, {"isCurrent", true}},
                                   {{"id", "2"}, {"apiKey", "sk-short"}},
                                   {{"id", "3"}, {"key_last4", "abcd"}}})}},
            {{"keys", Json::array({{{"id", "1"}, {"apiKey", "********WXYZ"}, {"isCurrent", true}},
                                   {{"id", "2"}, {"apiKey", "********"}},
                                   {{"id", "3"}, {"key_last4", "abcd"}}})}}},
           {"a created key's record",
            {{"success", true}, {"data", {{"api_key", "sk-0123456789abcdefWXYZ"}, {"name", "n"}}}},
            {{"success", true}, {"data", {{"api_key", "********WXYZ"}, {"name", "n"}}}}},
           {"a reply without secrets is unchanged",
            {{"success", true}, {"models", Json::array({{{"id", "m1"}}})}, {"points", 12}},
            {{"success", true}, {"models", Json::array({{{"id", "m1"}}})}, {"points", 12}}},
           {"not an object", Json::array({1, "apiKey"}), Json::array({1, "apiKey"})},
       }) {
    EXPECT_EQ(mask_official_reply_for_outside(c.reply), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zarvo
