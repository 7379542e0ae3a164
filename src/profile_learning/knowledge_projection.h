// Putting an account's own posts into the knowledge base: each post not
// projected before becomes one knowledge entry ingest request (all of a run
// handed to the ingest at once), and the ids of the
// ingested posts are kept in "distillation/knowledge-projection.json" so
// that later runs skip them. Best effort: nothing here fails the run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "knowledge/knowledge_request_records.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

struct AppState;

// The knowledge base's entry ingest (with no front-end event), handed in by
// the caller.
using KnowledgeEntryIngest = std::function<Result<Json>(AppState&, const KnowledgeEntryIngestRequest&)>;
// The same for many requests at once: one answer per request, in order.
using KnowledgeEntriesIngest =
    std::function<std::vector<Result<Json>>(AppState&, const std::vector<KnowledgeEntryIngestRequest>&)>;

// The single ingest called for each request in turn (none stays none).
KnowledgeEntriesIngest ingest_one_by_one(KnowledgeEntryIngest ingest);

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

// The samples not projected before go to the ingest together, in sample
// order; the ids of those it took are recorded in sample order. A sample
// whose ingest failed is followed, in another call, by the next sample of
// the same id, as a run that tried each in turn would.
void project_posts_to_knowledge(AppState& state, const HeldFolder& account_folder, const Json& profile,
                                const std::vector<AccountPostSample>& samples, const KnowledgeEntriesIngest& ingest);

}  // namespace zarvo
