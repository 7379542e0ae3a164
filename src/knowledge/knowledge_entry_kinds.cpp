// Entry kind normalisation and classification.
#include "knowledge/knowledge_entry_kinds.h"

#include <algorithm>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 14> kPlatformCaptureKinds = {
    "x-post",        "x-page",         "tiktok-page",    "tiktok-video",    "reddit-post",
    "reddit-page",   "bilibili-page",  "bilibili-video", "bilibili-search", "bilibili-profile",
    "kuaishou-page", "kuaishou-video", "instagram-post", "instagram-page",
};

}  // namespace

std::string normalize_entry_kind(std::string_view kind) {
  std::string_view trimmed = trim_view(kind);
  if (trimmed == "text") return "text-note";
  return std::string(trimmed);
}

bool is_platform_capture_kind(std::string_view kind) {
  return std::find(kPlatformCaptureKinds.begin(), kPlatformCaptureKinds.end(), kind) != kPlatformCaptureKinds.end();
}

bool is_note_entry_kind(std::string_view kind) {
  return kind != kYoutubeVideoKind &&
         std::find(kKnowledgeEntryKinds.begin(), kKnowledgeEntryKinds.end(), kind) != kKnowledgeEntryKinds.end();
}

}  // namespace zarvo
