// What a refused sign-in tells the person: the service's own reason when it
// gives one, and the missing token only for a reply that claims success.
#include <gtest/gtest.h>

#include "commands/official/auth_flow/sign_in.h"

namespace zarvo {
namespace {

TEST(SignInRefusal, TheServicesReasonIsShownOnlyForARefusalThatGivesOne) {
  struct Case {
    const char* what;
    int status;
    Json body;
    std::optional<std::string> shown;
  };
  const Json token = {{"success", true}, {"data", {{"access_token", "a"}}}};
  const Case cases[] = {
      {"a wrong code in the envelope",
       400,
       {{"success", false}, {"code", "SMS_CODE_INVALID"}, {"message", "验证码错误"}, {"data", nullptr}},
       "验证码错误"},
      {"success false with status 200", 200, {{"success", false}, {"message", "  邀请码无效 "}}, "邀请码无效"},
      {"an error status naming the error", 429, {{"error", "too many codes"}}, "too many codes"},
      {"the reason inside an error object", 403, {{"error", {{"message", "账号已冻结"}}}}, "账号已冻结"},
      {"an error status without a reason", 500, Json::object(), std::nullopt},
      {"an error status with a page for a body", 502, "<html>bad gateway</html>", std::nullopt},
      {"success claimed without a token", 200, {{"success", true}, {"message", "ok"}}, std::nullopt},
      {"a plain reply without a token", 200, {{"message", "hello"}}, std::nullopt},
      {"a token despite the status", 400, token, std::nullopt},
      {"a token in the plain reply", 200, token, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sign_in_refusal_text(c.status, c.body), c.shown) << c.what;
}

}  // namespace
}  // namespace zarvo
