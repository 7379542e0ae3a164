// The definition fingerprint over the compact JSON writing.
#include "scheduler/definition_fingerprint.h"

#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "helpers/file_hash.h"

namespace zarvo {

std::string compute_definition_fingerprint(const std::string& kind, const std::string& title,
                                           const std::string& owner_scope, const std::string& trigger_kind,
                                           const Json& payload) {
  Json canonical = Json::object();
  canonical["kind"] = unicode_lower(trim_view(kind));
  canonical["title"] = trim_text(title);
  canonical["ownerScope"] = unicode_lower(trim_view(owner_scope));
  canonical["triggerKind"] = unicode_lower(trim_view(trigger_kind));
  canonical["payload"] = payload;
  return sha256_text_hex(json_compact_text(canonical));
}

}  // namespace zarvo
