// A provider's error body of any size: the message and the raw text that go
// into an error are excerpts of a few KB holding its head and its tail.
#include <gtest/gtest.h>

#include "http_utils/http_helpers.h"

namespace zarvo {
namespace {

TEST(ProviderErrorBounds, AHugeBodyGivesAnErrorOfAFewKilobytes) {
  const std::string flood = "quota exceeded: " + std::string(20u << 20, 'z') + " (request r-1)";
  struct Case {
    const char* name;
    HttpJsonError error;
  };
  for (const Case& c : std::vector<Case>{
           {"json message", extract_error_message(429, Json{{"error", {{"message", flood}}}})},
           {"plain body", http_json_error_from_response(502, flood)},
       }) {
    EXPECT_TRUE(c.error.message.starts_with("quota exceeded: zzz")) << c.name;
    EXPECT_TRUE(c.error.message.ends_with("zzz (request r-1)")) << c.name;
    EXPECT_LT(c.error.message.size(), 8u * 1024) << c.name;
    EXPECT_LT(c.error.raw.size(), 8u * 1024) << c.name;
    const std::string text = format_http_error_message("Image generation", c.error);
    EXPECT_LT(text.size(), 16u * 1024) << c.name;
    EXPECT_NE(text.find("...<truncated:"), std::string::npos) << c.name;
  }
  // A short body is kept whole.
  HttpJsonError small = extract_error_message(400, Json{{"message", "bad size"}});
  EXPECT_EQ(small.message, "bad size");
  EXPECT_EQ(small.raw, R"({"message":"bad size"})");
}

}  // namespace
}  // namespace zarvo
