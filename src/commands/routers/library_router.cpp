// The knowledge library channels. Only the listed names are the family's; every other name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/knowledge/cover_channels.h"
#include "commands/knowledge/knowledge_catalog_channels.h"
#include "commands/knowledge/knowledge_document_source_channels.h"
#include "commands/knowledge/knowledge_ingest_channels.h"
#include "commands/knowledge/knowledge_media_channels.h"
#include "commands/knowledge/knowledge_tool_channels.h"
#include "commands/knowledge/knowledge_video_batch_channels.h"
#include "commands/knowledge/media_library_channels.h"
#include "media/animation_elements.h"
#include "media/cover_templates.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"knowledge:", "media:", "cover:", "animation-elements:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"knowledge:ingest-entry", nullptr, knowledge_ingest_entry},
    {"knowledge:ingest-media-assets", nullptr, knowledge_ingest_media_assets},
    {"knowledge:ingest-document-source", nullptr, knowledge_ingest_document_source},
    {"knowledge:docs:add-files", knowledge_docs_add_files},
    {"knowledge:docs:add-folder", knowledge_docs_add_folder},
    {"knowledge:docs:add-obsidian-vault", knowledge_docs_add_obsidian_vault},
    {"knowledge:docs:delete-source", knowledge_docs_delete_source},
    {"knowledge:docs:confirm-source", knowledge_docs_confirm_source},
    {"knowledge:docs:source-target", knowledge_docs_source_target},
    {"knowledge:batch-ingest", nullptr, knowledge_batch_ingest},
    {"knowledge:retry-youtube-subtitle", knowledge_retry_youtube_subtitle},
    {"knowledge:delete-youtube", knowledge_delete_youtube},
    {"knowledge:delete-batch", knowledge_delete_batch},
    {"knowledge:ingest-zhihu-answer", nullptr, knowledge_ingest_zhihu_answer},
    {"knowledge:ingest-zhihu-article", nullptr, knowledge_ingest_zhihu_article},
    {"knowledge:transcribe", knowledge_transcribe},
    {"knowledge:list", knowledge_list},
    {"knowledge:list-page", knowledge_list_page},
    {"knowledge:delete", knowledge_delete},
    {"knowledge:health", knowledge_health},
    {"media:list", media_list},
    {"media:open", media_open},
    {"media:bind", media_bind},
    {"media:update", media_update},
    {"media:delete", media_delete},
    {"media:open-root", media_open_root},
    {"media:import-files", media_import_files},
    {"cover:generate", cover_generate},
    {"cover:list", cover_list},
    {"cover:open", cover_open},
    {"cover:open-root", cover_open_root},
    {"cover:templates:list", cover_templates_list},
    {"cover:templates:save", cover_templates_save},
    {"cover:templates:delete", cover_templates_delete},
    {"cover:templates:import-legacy", cover_templates_import_legacy},
    {"cover:save-template-image", cover_save_template_image},
    {"animation-elements:list", animation_elements_list},
    {"animation-elements:save", animation_elements_save},
    {"animation-elements:delete", animation_elements_delete},
    {"animation-elements:open-root", animation_elements_open_root},
    {"knowledge:glob", knowledge_glob_channel},
    {"knowledge:grep", knowledge_grep_channel},
    {"knowledge:read", knowledge_read_channel},
    {"knowledge:list-youtube", knowledge_list_youtube},
    {"knowledge:docs:list", knowledge_docs_list},
    {"knowledge:get-item-detail", knowledge_get_item_detail},
    {"knowledge:get-index-status", knowledge_get_index_status},
    {"knowledge:rebuild-catalog", knowledge_rebuild_catalog},
    {"knowledge:open-index-root", knowledge_open_index_root},
    {"knowledge:read-youtube-subtitle", knowledge_read_youtube_subtitle},
    {"knowledge:youtube-regenerate-summaries", knowledge_youtube_regenerate_summaries},
});

}  // namespace

constinit const ChannelFamily kLibraryFamily{"handle_library_channel", kNameRules, kChannels};

}  // namespace zarvo
