// The embedding, indexing and similarity channels. The index runs no queue
// yet, so only its status is answered; every other name travels on down the
// chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "knowledge/indexing_status.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"embedding:", "indexing:", "similarity:"});

// The same idle object start-up sends as "indexing:status"; the payload is not read.
Result<Json> indexing_get_stats(AppState&, const Json&) { return indexing_status_snapshot(); }

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"indexing:get-stats", indexing_get_stats},
});

}  // namespace

constinit const ChannelFamily kEmbeddingFamily{"handle_embedding_channel", kNameRules, kChannels};

}  // namespace zarvo
