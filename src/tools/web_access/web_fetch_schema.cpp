// The "web.fetch" input schema: url required, an optional text budget and
// the links switch; unknown keys are refused.
#include "tools/web_access/web_fetch_schema.h"

#include "tools/catalog/schema_builders.h"

namespace zarvo {

Json web_fetch_input_schema() {
  return schema_object(
      {
          {"url", schema_string_property("Public http/https URL to fetch.")},
          {"maxChars", schema_integer_property("Maximum text characters to return.", 1000, 40000)},
          // Written by hand: exactly "type" and "description".
          {"includeLinks",
           Json{{"type", "boolean"}, {"description", "Whether to include public links extracted from the page."}}},
      },
      {"url"}, "Fetch a user-provided public web page URL. This does not perform web search.");
}

}  // namespace zarvo
