// The "web.fetch" input schema: url required, an optional text budget and
// the links switch; unknown keys are refused.
#include "tools/web_access/web_fetch_schema.h"

namespace zarvo {

Json web_fetch_input_schema() {
  Json properties = Json::object();
  properties["url"] = Json{{"type", "string"}, {"description", "Public http/https URL to fetch."}};
  properties["maxChars"] = Json{{"type", "integer"},
                                {"description", "Maximum text characters to return."},
                                {"minimum", std::int64_t{1000}},
                                {"maximum", std::uint64_t{40000}}};
  properties["includeLinks"] =
      Json{{"type", "boolean"}, {"description", "Whether to include public links extracted from the page."}};
  return Json{{"type", "object"},
              {"description", "Fetch a user-provided public web page URL. This does not perform web search."},
              {"properties", std::move(properties)},
              {"required", Json::array({"url"})},
              {"additionalProperties", false}};
}

}  // namespace zarvo
