// The kinds of a captured knowledge entry: which go to the note import, which
// are platform captures, and the one that is a YouTube video.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zarvo {

// Every kind an entry may carry, in the order of the capture API's
// "entryKinds": 27 note kinds, then "youtube-video".
inline constexpr std::array<std::string_view, 28> kKnowledgeEntryKinds = {
    "webpage",        "article",        "link-article",   "text-note",       "knowledge-note",   "xhs-note",
    "xhs-video",      "xhs-blogger",    "xhs-comments",   "douyin-video",    "zhihu-answer",     "zhihu-article",
    "wechat-article", "x-post",         "x-page",         "tiktok-page",     "tiktok-video",     "reddit-post",
    "reddit-page",    "bilibili-page",  "bilibili-video", "bilibili-search", "bilibili-profile", "kuaishou-page",
    "kuaishou-video", "instagram-post", "instagram-page", "youtube-video",
};

inline constexpr std::string_view kYoutubeVideoKind = "youtube-video";

// The trimmed kind; "text" stands for "text-note".
std::string normalize_entry_kind(std::string_view kind);
// True for the fourteen platform capture kinds (x, tiktok, reddit, bilibili,
// kuaishou, instagram pages and posts).
bool is_platform_capture_kind(std::string_view kind);
// True for a normalised kind the note import takes (every kind but
// "youtube-video"); compared byte for byte.
bool is_note_entry_kind(std::string_view kind);

}  // namespace zarvo
