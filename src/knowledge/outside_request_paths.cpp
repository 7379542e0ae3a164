// The confinement of the local paths of knowledge requests from outside.
#include "knowledge/outside_request_paths.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "file_refs/file_confinement.h"
#include "helpers/text_basics.h"
#include "knowledge/zhihu_normalizers.h"
#include "records/document_source_record.h"
#include "file_refs/document_source_seal.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Status confine_named(AppState& state, std::string_view text) { return confine_outside_caller_media(state, text); }

}  // namespace

Status confine_outside_entry_paths(AppState& state, const KnowledgeEntryIngestRequest& request) {
  const KnowledgeEntryAssetsInput& assets = request.assets;
  for (const auto& one : {assets.cover_url, assets.video_url, assets.thumbnail_url})
    if (one) ZARVO_TRY_STATUS(confine_named(state, *one));
  for (const std::string& image : assets.image_urls) ZARVO_TRY_STATUS(confine_named(state, image));
  return ok_status();
}

Status confine_outside_media_asset_paths(AppState& state, const KnowledgeMediaAssetIngestRequest& request) {
  for (const KnowledgeMediaAssetItemInput& item : request.items) ZARVO_TRY_STATUS(confine_named(state, item.source));
  return ok_status();
}

Status confine_outside_document_source_paths(AppState& state, const KnowledgeDocumentSourceIngestRequest& request) {
  std::vector<fs::path> folders;
  if (trim_text(request.kind) != "copied-file") {
    // Only the folders the app registered (or that lie in the workspace).
    folders = admitted_document_source_folders(state);
  }
  for (const std::string& path : request.paths)
    if (!is_blank(path)) ZARVO_TRY_STATUS(check_outside_caller_name(state, trim_text(path), folders));
  if (request.root_path && !is_blank(*request.root_path))
    ZARVO_TRY_STATUS(check_outside_caller_name(state, trim_text(*request.root_path), folders));
  return ok_status();
}

Status confine_outside_batch_paths(AppState& state, const KnowledgeBatchIngestRequest& request) {
  for (const auto& entry : request.entries) ZARVO_TRY_STATUS(confine_outside_entry_paths(state, entry));
  for (const auto& source : request.document_sources)
    ZARVO_TRY_STATUS(confine_outside_document_source_paths(state, source));
  for (const auto& assets : request.media_assets) ZARVO_TRY_STATUS(confine_outside_media_asset_paths(state, assets));
  return ok_status();
}

// A capture that does not normalise is refused by its operation, which
// reads it the same way.
Status confine_outside_zhihu_answer_paths(AppState& state, const ZhihuAnswerIngestRequest& request) {
  auto entry = normalize_zhihu_answer(request);
  return entry.ok() ? confine_outside_entry_paths(state, *entry) : ok_status();
}

Status confine_outside_zhihu_article_paths(AppState& state, const ZhihuArticleIngestRequest& request) {
  auto entry = normalize_zhihu_article(request);
  return entry.ok() ? confine_outside_entry_paths(state, *entry) : ok_status();
}

}  // namespace zarvo
