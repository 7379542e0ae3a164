// The official account's secrets kept out of trace text: the literal
// secrets the settings hold and token or key members written as JSON.
#include "official_support/official_redaction.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "logging/redaction.h"

namespace zarvo {
namespace {

TEST(OfficialRedaction, TheSecretsOfEverySessionAndCachedKeyAreCollected) {
  Json settings = {
      {"zarvo_auth_session_json", R"({"accessToken":"cur-access-1","refreshToken":"cur-refresh-1","apiKey":" "})"},
      {"zarvo_auth_sessions_json", R"({"global":{"access_token":"glob-access-1","api_key":"glob-key-1"}})"},
      {"zarvo_auth_api_keys_json", R"([{"apiKey":"cached-key-1","prefix":"sk-"},{"key":"cached-key-2"}])"}};
  auto secrets = official_secret_values(settings);
  std::sort(secrets.begin(), secrets.end());
  EXPECT_EQ(secrets, (std::vector<std::string>{"cached-key-1", "cached-key-2", "cur-access-1", "cur-refresh-1",
                                               "glob-access-1", "glob-key-1"}));
  EXPECT_TRUE(official_secret_values(Json::object()).empty());
}

TEST(OfficialRedaction, LiteralSecretsAndSecretMembersAreMasked) {
  Json settings = {{"zarvo_auth_session_json", R"({"accessToken":"cur-access-1","refreshToken":"cur-refresh-1"})"}};
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {
      {"token cur-access-1 echoed", "token [REDACTED] echoed"},
      {R"({"refresh_token":"other-refresh","name":"n"})", R"({"refresh_token":"[REDACTED]","name":"n"})"},
      {R"({"accessToken" : "a1","refreshToken":"r1","api_key":"k1","apiKey":"k2"})",
       R"({"accessToken" : "[REDACTED]","refreshToken":"[REDACTED]","api_key":"[REDACTED]","apiKey":"[REDACTED]"})"},
      {R"({"key":"sk-full-value","keyPrefix":"sk-f"})", R"({"key":"[REDACTED]","keyPrefix":"sk-f"})"},
      // Inside a JSON text that was itself written as a JSON string.
      {R"("{\"access_token\":\"a1\"}")", R"("{\"access_token\":\"[REDACTED]\"}")"},
      {R"({"access_token":""})", R"({"access_token":""})"},
      {"no secrets here", "no secrets here"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_official_secrets(c.text, settings), c.masked) << c.text;
}

TEST(OfficialRedaction, EveryLogLineMasksTokenMembersWrittenAsJson) {
  std::string line = redact_text(R"(raw={"access_token":"abc","refreshToken":"def","key":"kept","code":"E1"})", 1000);
  EXPECT_EQ(line.find("abc"), std::string::npos) << line;
  EXPECT_EQ(line.find("def"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("key":"kept")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("code":"E1")"), std::string::npos) << line;
}

}  // namespace
}  // namespace zarvo
