// The archive sample operations over the store.
#include "workspace/archive_samples.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app_state/store_access.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace {

constexpr size_t kExcerptChars = 160;

// What "archives:samples:create" and "archives:samples:update" read; texts
// count only when non-blank and are taken trimmed. `sourceUrl` is read by the
// create alone.
struct ArchiveSampleRequest {
  std::optional<std::string> profile_id;
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::string> platform;
  std::optional<std::string> source_url;
  std::optional<std::string> sample_date;
  std::optional<bool> is_featured;

  static constexpr std::string_view record_name = "ArchiveSampleRequest";
  template <class Self = ArchiveSampleRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("profileId", &Self::profile_id),  field("title", &Self::title),
                      field("content", &Self::content),       field("platform", &Self::platform),
                      field("sourceUrl", &Self::source_url),  field("sampleDate", &Self::sample_date),
                      field("isFeatured", &Self::is_featured)};
  }
};

// What create and update both set: the texts, the excerpt, the tags (string
// elements as given, untrimmed) and the featured mark (only JSON true is 1).
void set_sample_body(ArchiveSampleRecord& sample, const ArchiveSampleRequest& request, const Json& payload) {
  sample.title = request.title;
  sample.content = request.content.value_or("");
  sample.excerpt = archive_excerpt(*sample.content);
  sample.tags = folder_text_list(payload, {"tags"});
  sample.platform = request.platform;
  sample.sample_date = request.sample_date;
  sample.is_featured = request.is_featured.value_or(false) ? 1 : 0;
}

// Each text within its kind's bound, before anything is stored.
Status check_sample_bounds(const ArchiveSampleRequest& request) {
  ZARVO_TRY_STATUS(check_short_text(request.title, "样本标题"));
  ZARVO_TRY_STATUS(check_short_text(request.platform, "平台"));
  ZARVO_TRY_STATUS(check_short_text(request.sample_date, "样本日期"));
  ZARVO_TRY_STATUS(check_size_bound(request.source_url.value_or("").size(), "来源链接"));
  return check_long_text(request.content, "样本内容");
}

}  // namespace

std::optional<std::string> archive_excerpt(std::string_view content) {
  return trimmed_nonempty(std::string(text_char_prefix(content, kExcerptChars)));
}

Result<Json> list_archive_samples(const AppState& state, const std::string& profile_id) {
  return with_store(state, [&](const AppStore& store) {
    std::vector<ArchiveSampleRecord> samples;
    for (const ArchiveSampleRecord& sample : store_list<ArchiveSampleRecord>(store))
      if (sample.profile_id == profile_id) samples.push_back(sample);
    std::stable_sort(samples.begin(), samples.end(), [](const ArchiveSampleRecord& a, const ArchiveSampleRecord& b) {
      return a.created_at > b.created_at;
    });
    return to_json_value(samples);
  });
}

Result<ArchiveSampleRecord> create_archive_sample(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<ArchiveSampleRequest>(payload);
  ZARVO_TRY_STATUS(check_sample_bounds(request));
  ArchiveSampleRecord sample;
  sample.id = timestamped_id("archive-sample");
  sample.profile_id = request.profile_id.value_or("");
  set_sample_body(sample, request, payload);
  sample.source_url = request.source_url;
  sample.created_at = now_millis();
  return change_store(state, [&](AppStore& store) {
    store_list<ArchiveSampleRecord>(store).push_back(sample);
    return sample;
  });
}

Result<Json> update_archive_sample(AppState& state, const std::string& id, const Json& payload) {
  auto request = read_lenient_payload<ArchiveSampleRequest>(payload);
  ZARVO_TRY_STATUS(check_sample_bounds(request));
  return change_store(state, [&](AppStore& store) -> Json {
    auto& samples = store_list<ArchiveSampleRecord>(store);
    auto it = std::find_if(samples.begin(), samples.end(), [&](const ArchiveSampleRecord& s) { return s.id == id; });
    if (it == samples.end()) return Json{{"success", false}, {"error", "样本不存在"}};
    if (request.profile_id) it->profile_id = *request.profile_id;
    set_sample_body(*it, request, payload);
    return Json{{"success", true}, {"sample", record_to_value(*it)}};
  });
}

Result<Json> delete_archive_sample(AppState& state, const std::string& id) {
  return change_store(state, [&](AppStore& store) {
    std::erase_if(store_list<ArchiveSampleRecord>(store), [&](const ArchiveSampleRecord& s) { return s.id == id; });
    return Json{{"success", true}};
  });
}

}  // namespace zarvo
