// Building the Gemini request address.
#include "official_support/gemini_endpoint.h"

#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/http_helpers.h"

namespace zarvo {

std::string gemini_endpoint_url(std::string_view base_url, std::string_view path,
                                const std::optional<std::string>& api_key) {
  std::string url = trim_trailing_slashes(base_url);
  url += path;
  if (api_key && !is_blank(*api_key)) url += "?key=" + percent_encode(trim_text(*api_key));
  return url;
}

}  // namespace zarvo
