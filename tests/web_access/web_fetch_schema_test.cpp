// The "web.fetch" input schema as the model sees it, byte for byte.
#include <gtest/gtest.h>

#include "json/json_write.h"
#include "tools/web_access/web_fetch_schema.h"

namespace zarvo {
namespace {

TEST(WebFetchSchema, SerialisesWithSortedKeysAndClosedObject) {
  EXPECT_EQ(json_compact_text(web_fetch_input_schema()),
            R"({"additionalProperties":false,"description":"Fetch a user-provided public web page URL. This does not )"
            R"(perform web search.","properties":{"includeLinks":{"description":"Whether to include public links )"
            R"(extracted from the page.","type":"boolean"},"maxChars":{"description":"Maximum text characters to )"
            R"(return.","maximum":40000,"minimum":1000,"type":"integer"},"url":{"description":"Public http/https URL )"
            R"(to fetch.","type":"string"}},"required":["url"],"type":"object"})");
}

}  // namespace
}  // namespace zarvo
