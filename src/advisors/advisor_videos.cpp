// YouTube settings, runner status and the stored videos of advisors.
#include "advisors/advisor_videos.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

bool background_enabled(const std::optional<Json>& channel) {
  if (!channel || !channel->is_object()) return false;
  auto it = channel->find("backgroundEnabled");
  return it != channel->end() && it->is_boolean() && it->get<bool>();
}

Json not_found() { return Json{{"success", false}, {"error", "成员不存在"}}; }

}  // namespace

Json merge_youtube_refresh_settings(const std::optional<Json>& existing, const std::string& url,
                                    const std::string& channel_id) {
  Json out = existing && existing->is_object() ? *existing : Json::object();
  out["url"] = url;
  out["channelId"] = channel_id;
  auto add = [&out](const char* key, Json value) {
    if (!out.contains(key)) out[key] = std::move(value);
  };
  add("backgroundEnabled", true);
  add("refreshIntervalMinutes", 180);
  add("subtitleDownloadIntervalSeconds", 8);
  add("maxVideosPerRefresh", 20);
  add("maxDownloadsPerRun", 3);
  out["lastRefreshed"] = now_millis_text();
  return out;
}

std::vector<std::string> youtube_run_advisor_ids(const std::vector<AdvisorRecord>& advisors,
                                                 const std::optional<std::string>& advisor_id) {
  std::vector<std::string> out;
  for (const auto& a : advisors)
    if (advisor_id ? a.id == *advisor_id : background_enabled(a.youtube_channel)) out.push_back(a.id);
  return out;
}

Result<std::vector<std::string>> advisors_for_youtube_run(const AppState& state,
                                                          const std::optional<std::string>& advisor_id) {
  return with_store(state, [&](const AppStore& store) {
    return youtube_run_advisor_ids(store_list<AdvisorRecord>(store), advisor_id);
  });
}

Result<Json> list_advisor_videos(const AppState& state, const std::string& advisor_id) {
  return with_store(state, [&](const AppStore& store) {
    std::vector<const AdvisorVideoRecord*> videos;
    for (const auto& v : store_list<AdvisorVideoRecord>(store))
      if (v.advisor_id == advisor_id) videos.push_back(&v);
    std::stable_sort(videos.begin(), videos.end(), [](const AdvisorVideoRecord* a, const AdvisorVideoRecord* b) {
      return a->published_at > b->published_at;
    });
    Json list = Json::array();
    for (const auto* v : videos) list.push_back(record_to_value(*v));
    Json channel;
    for (const auto& a : store_list<AdvisorRecord>(store))
      if (a.id == advisor_id && a.youtube_channel) {
        channel = *a.youtube_channel;
        break;
      }
    return Json{{"success", true}, {"videos", list}, {"youtubeChannel", channel}};
  });
}

Result<std::optional<AdvisorVideoRecord>> find_advisor_video(const AppState& state, const std::string& advisor_id,
                                                             const std::string& video_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<AdvisorVideoRecord> {
    for (const auto& v : store_list<AdvisorVideoRecord>(store))
      if (v.advisor_id == advisor_id && v.id == video_id) return v;
    return std::nullopt;
  });
}

Status mark_advisor_video_failed(AppState& state, const std::string& advisor_id, const std::string& video_id,
                                 const std::string& error) {
  auto done = change_store(state, [&](AppStore& store) {
    for (auto& v : store_list<AdvisorVideoRecord>(store))
      if (v.advisor_id == advisor_id && v.id == video_id) {
        v.status = "failed";
        v.error_message = error;
        v.updated_at = now_millis_text();
        return StoreChange<bool>{true, true};
      }
    return StoreChange<bool>{false, false};
  });
  if (!done.ok()) return Error{done.error()};
  return {};
}

Result<Json> update_advisor_youtube_settings(AppState& state, const std::string& advisor_id, const Json& settings) {
  return change_store(state, [&](AppStore& store) -> Json {
    for (auto& a : store_list<AdvisorRecord>(store)) {
      if (a.id != advisor_id) continue;
      Json base;
      if (!a.youtube_channel) base = merge_youtube_refresh_settings(std::nullopt, kSampleChannelUrl, "zarvo");
      else if (a.youtube_channel->is_object()) base = *a.youtube_channel;
      else base = Json::object();
      if (settings.is_object())
        for (auto it = settings.begin(); it != settings.end(); ++it) base[it.key()] = it.value();
      base["lastBackgroundError"] = nullptr;
      a.youtube_channel = base;
      a.updated_at = now_millis_text();
      return Json{{"success", true}, {"youtubeChannel", base}};
    }
    return not_found();
  });
}

Result<Json> youtube_runner_status(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    const auto& advisors = store_list<AdvisorRecord>(store);
    bool enabled = std::any_of(advisors.begin(), advisors.end(),
                               [](const AdvisorRecord& a) { return background_enabled(a.youtube_channel); });
    const auto& imported = store_legacy_imported_at(store);
    return Json{{"success", true},
                {"status",
                 {{"enabled", enabled},
                  {"isTicking", false},
                  {"tickIntervalMinutes", 180},
                  {"lastTickAt", imported ? Json(*imported) : Json()},
                  {"nextTickAt", nullptr},
                  {"lastError", nullptr}}}};
  });
}

Result<Json> retry_failed_advisor_videos(AppState& state, const std::string& advisor_id) {
  return change_store(state, [&](AppStore& store) {
    int64_t count = 0;
    for (auto& v : store_list<AdvisorVideoRecord>(store)) {
      if (v.advisor_id != advisor_id || v.status != "failed") continue;
      v.error_message = v.video_url ? kYtdlpRemoved : "missing video url";
      v.retry_count += 1;
      ++count;
    }
    return StoreChange<Json>{Json{{"success", true}, {"successCount", 0}, {"failCount", count}}, count > 0};
  });
}

Result<Json> refresh_advisor_videos(const AppState& state, const std::string& advisor_id) {
  return with_store(state, [&](const AppStore& store) {
    for (const auto& a : store_list<AdvisorRecord>(store))
      if (a.id == advisor_id) return Json{{"success", false}, {"error", kYtdlpRemoved}};
    return not_found();
  });
}

}  // namespace zarvo
