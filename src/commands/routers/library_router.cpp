// The knowledge library channels. Only the listed names are the family's; every other name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/knowledge/knowledge_document_source_channels.h"
#include "commands/knowledge/knowledge_ingest_channels.h"
#include "commands/knowledge/knowledge_media_channels.h"
#include "commands/knowledge/knowledge_video_batch_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"knowledge:", "media:", "cover:", "animation-elements:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"knowledge:ingest-entry", knowledge_ingest_entry},
    {"knowledge:ingest-media-assets", knowledge_ingest_media_assets},
    {"knowledge:ingest-document-source", knowledge_ingest_document_source},
    {"knowledge:docs:add-folder", knowledge_docs_add_folder, kDocumentSourceDialogUserOnly},
    {"knowledge:docs:add-obsidian-vault", knowledge_docs_add_obsidian_vault, kDocumentSourceDialogUserOnly},
    {"knowledge:docs:delete-source", knowledge_docs_delete_source},
    {"knowledge:batch-ingest", knowledge_batch_ingest},
    {"knowledge:retry-youtube-subtitle", knowledge_retry_youtube_subtitle},
    {"knowledge:delete-youtube", knowledge_delete_youtube},
    {"knowledge:delete-batch", knowledge_delete_batch},
    {"knowledge:ingest-zhihu-answer", knowledge_ingest_zhihu_answer},
    {"knowledge:ingest-zhihu-article", knowledge_ingest_zhihu_article},
    {"knowledge:transcribe", knowledge_transcribe},
    {"knowledge:list", knowledge_list},
    {"knowledge:list-page", knowledge_list_page},
    {"knowledge:delete", knowledge_delete},
    {"knowledge:health", knowledge_health},
});

}  // namespace

constinit const ChannelFamily kLibraryFamily{"handle_library_channel", kNameRules, kChannels};

}  // namespace zarvo
