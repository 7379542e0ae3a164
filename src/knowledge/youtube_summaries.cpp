// Subtitle reads and summary regeneration of the saved YouTube videos.
#include "knowledge/youtube_summaries.h"

#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/knowledge_refresh.h"
#include "records/knowledge_records.h"

namespace zarvo {

namespace {

struct SummaryCandidate {
  std::string id;
  std::string title;
  std::string subtitle;
};

std::string summary_prompt(const SummaryCandidate& video) {
  return "请基于下面的视频字幕，输出一段中文摘要，控制在 120 字以内。\n\n标题：" + video.title + "\n\n字幕：\n" +
         video.subtitle;
}

}  // namespace

Result<std::string> read_youtube_subtitle(AppState& state, const std::string& id) {
  (void)reload_knowledge_records(state);
  return with_store(state, [&](const AppStore& store) -> std::string {
    for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store))
      if (video.id == id || video.video_id == id) return video.subtitle_content.value_or("");
    return "";
  });
}

Result<Json> regenerate_youtube_summaries(AppState& state, const SummaryCompletion& complete) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(auto candidates, with_store(state, [](const AppStore& store) {
                     std::vector<SummaryCandidate> out;
                     for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store)) {
                       if (!video.has_subtitle || (video.summary && !is_blank(*video.summary))) continue;
                       out.push_back({video.id, video.title, video.subtitle_content.value_or("")});
                     }
                     return out;
                   }));
  std::vector<VideoSummaryUpdate> updates;
  for (const SummaryCandidate& video : candidates) {
    if (is_blank(video.subtitle)) continue;
    ZARVO_TRY_ASSIGN(std::string summary, complete(settings, summary_prompt(video)));
    updates.push_back({video.id, std::move(summary)});
  }
  ZARVO_TRY_STATUS(update_video_summaries(state, updates));
  return Json{{"success", true}, {"updated", updates.size()}};
}

}  // namespace zarvo
