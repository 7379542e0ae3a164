// A note's media: where its pictures, cover and video come from, and saving
// one of them into the note folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

struct NoteMediaPlan {
  std::vector<std::string> image_sources;
  std::optional<std::string> cover_source;
  std::optional<std::string> video_source;
  std::optional<std::string> thumbnail_source;
};

enum class NoteMediaKind { Image, Video };

// The plan as the entry gives it.
NoteMediaPlan note_media_plan_from_assets(const KnowledgeEntryAssetsInput& assets);

// The plan of a Xiaohongshu note, its gaps filled from the note's web page.
// The page scrape is not built yet: the plan is the entry's own.
NoteMediaPlan fetch_xiaohongshu_page_media(const KnowledgeEntryIngestRequest& request, std::string_view page_url);

// Saves one media source into `folder`/`sub_folder` as `name` plus its
// extension and answers the path relative to the note folder. Not built yet:
// answers "note media not available".
Result<std::string> save_note_media(const std::filesystem::path& note_dir, std::string_view sub_folder,
                                    std::string_view source, std::string_view name, NoteMediaKind kind);

}  // namespace zarvo
