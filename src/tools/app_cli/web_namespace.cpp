#include "tools/app_cli/web_namespace.h"

#include "tools/web_access/web_fetch.h"

namespace zarvo {

Result<Json> app_cli_web_domain(const std::vector<std::string>& words, const Json& payload) {
  const std::string verb = words.empty() ? "" : words[0];
  if (verb.empty() || verb == "fetch" || verb == "get" || verb == "read") return spawn_web_fetch_worker(payload);
  if (verb == "search") return Error{kWebSearchUnavailable};
  return Error{"unsupported web action: " + verb};
}

}  // namespace zarvo
