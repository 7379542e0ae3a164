// Token refresh on HTTP 401.
#include "official/official_auth.h"

namespace zarvo {

Result<std::optional<std::string>> handle_ai_http_401(const std::string& url,
                                                      const std::optional<std::string>& bearer_key,
                                                      std::string_view log_label) {
  // The official auth runtime, which alone can refresh the login, is not
  // part of this build yet: no request is recognised as the official
  // service's, so the caller keeps its 401 answer.
  (void)url;
  (void)bearer_key;
  (void)log_label;
  return std::optional<std::string>();
}

}  // namespace zarvo
