// Note media until the page scrape and the media saving are built.
#include "knowledge/note_media.h"

namespace zarvo {

NoteMediaPlan note_media_plan_from_assets(const KnowledgeEntryAssetsInput& assets) {
  return NoteMediaPlan{assets.image_urls, assets.cover_url, assets.video_url, assets.thumbnail_url};
}

NoteMediaPlan fetch_xiaohongshu_page_media(const KnowledgeEntryIngestRequest& request, std::string_view) {
  return note_media_plan_from_assets(request.assets);
}

Result<std::string> save_note_media(const std::filesystem::path&, std::string_view, std::string_view,
                                    std::string_view, NoteMediaKind) {
  return Error{"note media not available"};
}

}  // namespace zarvo
