// The channels answered before their change is on the disk, and the wait of
// every other channel that changed the store.
#include "commands/saved_answers.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app_state/store_change_count.h"
#include "app_state/store_save.h"

namespace zarvo {

namespace {

// Listings (and two caches) whose change is derived state: what they bring
// into the store is made again from its source the next time they are
// asked, so a kill after the answer loses nothing; several change the store
// at every call, and a listing the window asks often must not wait for a
// write each time.
constexpr std::string_view kCatalogFileLoad = "loads the subject catalog file into the store; read from it again";
constexpr std::string_view kTranscriptionResume = "resumes pending transcriptions, whose state their own runs keep";
constexpr std::string_view kSeededFromFolders = "refreshes records made from the workspace's folders";

constexpr auto kAnsweredBeforeSaved = std::to_array<AnswerBeforeSaved>({
    {"subjects:list", kCatalogFileLoad},
    {"subjects:get", kCatalogFileLoad},
    {"subjects:search", kCatalogFileLoad},
    {"subjects:categories:list", kCatalogFileLoad},
    {"knowledge:list", kTranscriptionResume},
    {"knowledge:list-page", kTranscriptionResume},
    {"knowledge:health", "the import service's status, refreshed at each ask"},
    {"knowledge:read-youtube-subtitle", "caches what it read from the subtitle file"},
    {"media:list", kSeededFromFolders},
    {"cover:list", kSeededFromFolders},
    {"work:list", kSeededFromFolders},
    {"skills:list", "refreshes the skill catalog from the skill folders and plugins"},
    {"mcp:list", "makes the plugins' servers current, read again from the plugins"},
    {"plugins:sync-capabilities", "the plugins' contributions, read again from their folders"},
    {"torvane:runner-status", "loads the active space's runner records into an empty store"},
    {"embedding:save-manuscript-cache", "a cache of embeddings, computed again when missing"},
    {"similarity:save-cache", "a cache of similarities, computed again when missing"},
});

}  // namespace

std::span<const AnswerBeforeSaved> channels_answered_before_saved() { return kAnsweredBeforeSaved; }

bool answers_before_saved(std::string_view channel) {
  return std::any_of(kAnsweredBeforeSaved.begin(), kAnsweredBeforeSaved.end(),
                     [&](const AnswerBeforeSaved& entry) { return entry.channel == channel; });
}

Result<Json> answer_when_saved(AppState& state, std::string_view channel, bool changed, Result<Json> answer) {
  if (!changed || answers_before_saved(channel) || !answer.ok()) return answer;
  Status saved = wait_for_store_saved(state, kTypedChangeSaveLimit);
  // The wait covers every change made before it, other callers' too: a pass
  // that failed after this channel's own changes reached the disk is theirs
  // to answer. A body that answered its change done (and took it back had
  // it failed) is not answered failed for it, its change still kept.
  if (!saved.ok() && !store_change_of_this_thread_saved(state)) return std::move(saved).take_error();
  return answer;
}

}  // namespace zarvo
