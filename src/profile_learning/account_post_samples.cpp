// Reading an account's post files into learning samples.
#include "profile_learning/account_post_samples.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "profile_learning/post_sample_reads.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCompleteSampleChars = 12;

std::optional<std::string> post_text(const Json& post, std::string_view key) {
  return json_non_empty_string(post, key);
}

template <class... Keys>
std::optional<std::string> first_post_text(const Json& post, Keys... keys) {
  std::optional<std::string> found;
  ((found = found ? found : post_text(post, keys)), ...);
  return found;
}

// An optional sign, then one or more ASCII digits, within the signed range.
std::optional<int64_t> parse_signed_digits(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number, so the lowest value fits.
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

std::string post_body(const Json& post) {
  std::string body = first_post_text(post, "content", "text", "description").value_or("");
  if (auto transcript = post_text(post, "transcript")) {
    if (!body.empty()) body += "\n\n";
    body += "视频转录：\n";
    body += *transcript;
  }
  return body;
}

}  // namespace

int64_t read_post_stat_number(const Json& stats, std::string_view key) {
  const Json* value = find_member(stats, key);
  if (!value) return 0;
  if (value->is_number_unsigned()) {
    uint64_t number = value->get<uint64_t>();
    return number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(number) : 0;
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_string()) {
    std::string text = replace_all(value->get_ref<const std::string&>(), ",", "");
    return parse_signed_digits(text).value_or(0);
  }
  return 0;
}

Json write_post_stats_json(const PostStats& stats) { return record_to_value(stats); }

AccountPostSample account_post_sample_from_value(const Json& post) {
  AccountPostSample sample;
  sample.id = first_post_text(post, "platformPostId", "noteId", "id", "url").value_or("");
  sample.title = post_text(post, "title").value_or("");
  sample.content = post_body(post);
  sample.url = post_text(post, "url").value_or("");
  sample.published_at = post_text(post, "publishedAt").value_or("");
  if (const Json* media = find_member(post, "media"); media && media->is_array()) sample.media_count = media->size();
  if (auto kind = first_post_text(post, "kind", "type")) {
    sample.kind = *kind;
  } else {
    sample.kind = sample.media_count > 0 ? "media" : "post";
  }
  if (const Json* tags = find_member(post, "tags"); tags && tags->is_array()) {
    for (const Json& tag : *tags)
      if (auto text = json_self_text(tag)) sample.tags.push_back(*text);
  }
  static const Json kNoStats = Json::object();
  const Json* stats = find_member(post, "stats");
  const Json& counts = stats ? *stats : kNoStats;
  sample.stats.likes = read_post_stat_number(counts, "likes");
  sample.stats.collects =
      std::max(read_post_stat_number(counts, "collects"), read_post_stat_number(counts, "favorites"));
  sample.stats.comments = read_post_stat_number(counts, "comments");
  sample.stats.shares = read_post_stat_number(counts, "shares");
  sample.stats.views = read_post_stat_number(counts, "views");
  return sample;
}

std::vector<AccountPostSample> read_account_post_samples(const HeldFolder& account_folder, size_t limit) {
  Result<HeldFolder> folder = account_folder.folder("posts");
  if (!folder) return {};
  // The file system lists in no useful order: the name order makes the
  // samples taken under the limit the same from run to run.
  std::vector<AccountPostSample> samples = first_post_samples(*folder, limit);
  std::stable_sort(samples.begin(), samples.end(), [](const AccountPostSample& a, const AccountPostSample& b) {
    if (a.stats.likes != b.stats.likes) return a.stats.likes > b.stats.likes;
    if (a.stats.collects != b.stats.collects) return a.stats.collects > b.stats.collects;
    return a.title < b.title;
  });
  return samples;
}

bool sample_is_complete(const AccountPostSample& sample) {
  return text_char_count(sample.title) + text_char_count(sample.content) >= kCompleteSampleChars;
}

}  // namespace zarvo
