// The embedding, indexing and similarity channels.
#include <array>

#include "commands/channel_table.h"
#include "commands/embedding/embedding_channels.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"embedding:", "indexing:", "similarity:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"embedding:compute", embedding_compute},
    {"embedding:get-sorted-sources", embedding_get_sorted_sources},
    {"embedding:get-manuscript-cache", embedding_get_manuscript_cache},
    {"embedding:save-manuscript-cache", embedding_save_manuscript_cache},
    {"similarity:get-cache", similarity_get_cache},
    {"similarity:save-cache", similarity_save_cache},
    {"similarity:get-knowledge-version", similarity_get_knowledge_version},
    {"indexing:get-stats", indexing_get_stats},
    {"indexing:clear-queue", indexing_clear_queue},
    {"indexing:remove-item", indexing_remove_item},
    {"indexing:rebuild-all", indexing_rebuild_all},
    {"indexing:rebuild-advisor", indexing_rebuild_advisor},
});

}  // namespace

constinit const ChannelFamily kEmbeddingFamily{"handle_embedding_channel", kNameRules, kChannels};

}  // namespace zarvo
