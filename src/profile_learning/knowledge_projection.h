// Putting an account's own posts into the knowledge base: each post not
// projected before becomes one knowledge entry ingest, and the ids of the
// ingested posts are kept in "distillation/knowledge-projection.json" so
// that later runs skip them. Best effort: nothing here fails the run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_request_records.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

struct AppState;

// The knowledge base's entry ingest (with no front-end event), handed in by
// the caller.
using KnowledgeEntryIngest = std::function<Result<Json>(AppState&, const KnowledgeEntryIngestRequest&)>;

// The entry kind and web domain of an account platform.
struct PlatformEntryKind {
  std::string kind;
  std::string source_domain;
};
PlatformEntryKind platform_entry_kind(const std::string& platform);

// The ingest request of one post of an account on `platform` (trimmed, as
// the profile writes it).
KnowledgeEntryIngestRequest post_ingest_request(const AccountPostSample& sample, const std::string& platform,
                                                const PlatformEntryKind& entry);

void project_posts_to_knowledge(AppState& state, const std::filesystem::path& account_folder, const Json& profile,
                                const std::vector<AccountPostSample>& samples, const KnowledgeEntryIngest& ingest);

}  // namespace zarvo
