// A note's media: where its pictures, cover and video come from (the
// Xiaohongshu page scrape), and saving one of them into the note folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

struct NoteMediaPlan {
  std::vector<std::string> image_sources;
  std::optional<std::string> cover_source;
  std::optional<std::string> video_source;
  std::optional<std::string> thumbnail_source;
};

enum class NoteMediaKind { Image, Video };

// The bounds of the page fetch and of one saved medium's download.
inline constexpr uint64_t kNotePageMaxBytes = uint64_t{2} << 20;
inline constexpr std::chrono::seconds kNotePageTimeLimit{20};
inline constexpr uint64_t kNoteImageMaxBytes = uint64_t{64} << 20;
inline constexpr uint64_t kNoteVideoMaxBytes = uint64_t{1} << 30;
inline constexpr std::chrono::minutes kNoteMediaTimeLimit{10};

// The plan as the entry gives it.
NoteMediaPlan note_media_plan_from_assets(const KnowledgeEntryAssetsInput& assets);

// The plan of a Xiaohongshu note, its gaps filled from the note's web page
// (fetched by the checked download). A failed fetch gives the entry's plan.
NoteMediaPlan fetch_xiaohongshu_page_media(const KnowledgeEntryAssetsInput& assets, std::string_view page_url);
// The same over a page text already fetched.
NoteMediaPlan xiaohongshu_plan_from_page(const KnowledgeEntryAssetsInput& assets, std::string_view page);

// Saves one media source (a data URL, a web address, a local file or an
// asset URL) as `sub_folder`/`name`.<extension> beneath the note's folder held
// open (no link followed on the way; a link at the name is replaced, never
// written through) and answers that path relative to the note folder.
Result<std::string> save_note_media(const HeldFolder& note, std::string_view sub_folder, std::string_view source,
                                    std::string_view name, NoteMediaKind kind);

// The page scrape's pieces.
std::vector<std::string> scrape_json_string_values(std::string_view page, std::string_view key, size_t limit);
std::optional<std::string> scrape_meta_property_content(std::string_view page, std::string_view marker);
std::string decode_js_escapes(std::string_view text);
std::optional<std::string> normalize_page_media_url(std::string_view text);
std::optional<std::string> first_page_media_url(const std::vector<std::string>& texts);

// Extensions: the kind's default ("png", "mp4"), a data URL's MIME type's,
// a local file's, and downloaded content's by its signature. `contains`
// answers whether a byte sequence occurs anywhere in the content.
std::string default_media_extension(NoteMediaKind kind);
std::string media_extension_for_mime(std::string_view mime, NoteMediaKind kind);
std::optional<std::string> media_extension_for_file(const std::optional<std::string>& from_source,
                                                    const std::filesystem::path& path);
std::string media_extension_from_signature(std::string_view head, const std::function<bool(std::string_view)>& contains,
                                           NoteMediaKind kind);

}  // namespace zarvo
