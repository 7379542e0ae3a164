// The record lists of CLI tools: tools, environments, manifests, executions,
// escalation requests and verifications.
// Their readers, writers and nesting walks are compiled here, apart from the
// store's own.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

template struct Codec<std::vector<CliToolRecord>>;
template struct Codec<std::vector<CliEnvironmentRecord>>;
template struct Codec<std::vector<CliToolManifestRecord>>;
template struct Codec<std::vector<CliExecutionRecord>>;
template struct Codec<std::vector<CliEscalationRequestRecord>>;
template struct Codec<std::vector<CliVerificationRecord>>;

template size_t deepest_json_member(const std::vector<CliToolRecord>&);
template size_t deepest_json_member(const std::vector<CliEnvironmentRecord>&);
template size_t deepest_json_member(const std::vector<CliToolManifestRecord>&);
template size_t deepest_json_member(const std::vector<CliExecutionRecord>&);
template size_t deepest_json_member(const std::vector<CliEscalationRequestRecord>&);
template size_t deepest_json_member(const std::vector<CliVerificationRecord>&);

}  // namespace zarvo
