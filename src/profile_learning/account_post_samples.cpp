// Reading an account's post files into learning samples.
#include "profile_learning/account_post_samples.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "workspace/note_folder_cache.h"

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

// The first `at_most` names in name order of `folder` with the extension
// "json" (as a path's extension reads: a name that only starts with the dot
// has none), and whether the folder holds more. Only the names that may be
// among them are kept while the folder is listed.
struct FirstNames {
  std::vector<std::string> names;
  bool more = false;
};

FirstNames first_json_file_names(const fs::path& folder, size_t at_most) {
  FirstNames first;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return first;
  // A heap whose top is the greatest name kept.
  std::vector<std::string>& heap = first.names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "json") continue;
    if (heap.size() < at_most) {
      heap.emplace_back(name);
      std::push_heap(heap.begin(), heap.end());
      continue;
    }
    first.more = true;
    if (at_most == 0 || !(name < std::string_view(heap.front()))) continue;
    std::pop_heap(heap.begin(), heap.end());
    heap.back() = name;
    std::push_heap(heap.begin(), heap.end());
  }
  ::closedir(dir);
  std::sort_heap(heap.begin(), heap.end());
  return first;
}

// A post file as it was last read: its stamps, whether they had settled
// then (unchanged for the settle time before the read), its bytes and the
// sample they gave (none: they did not parse).
struct PostFileRead {
  FileStamp stamp;
  bool settled = false;
  std::string bytes;
  std::optional<AccountPostSample> sample;
};

struct PostSampleCache {
  std::mutex lock;
  // Posts folder -> file name -> its last read.
  std::unordered_map<std::string, std::unordered_map<std::string, PostFileRead>> by_folder;
};

PostSampleCache& post_sample_cache() {
  static auto* cache = new PostSampleCache;
  return *cache;
}

// Folders whose reads are kept at most.
constexpr size_t kKeptFoldersAtMost = 32;

int64_t nanoseconds_of(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The sample of the post file `name` of `folder`, parsed again only when the
// file is another one or changed since its last read: stamps that had
// settled and are the same answer at once, else the bytes are read and
// compared. None when it is not a regular file or does not parse.
const AccountPostSample* post_sample(std::unordered_map<std::string, PostFileRead>& known, const fs::path& folder,
                                     const std::string& name) {
  const fs::path path = folder / name;
  const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    known.erase(name);
    return nullptr;
  }
  const FileStamp stamp{true,
                        uint64_t(info.st_dev),
                        uint64_t(info.st_ino),
                        uint64_t(info.st_size),
                        nanoseconds_of(info.st_mtim),
                        nanoseconds_of(info.st_ctim)};
  PostFileRead& read = known[name];
  if (read.settled && read.stamp == stamp) return read.sample ? &*read.sample : nullptr;
  std::optional<std::string> bytes = read_regular_file_bytes(path);
  if (!bytes) {
    known.erase(name);
    return nullptr;
  }
  if (!read.stamp.present || *bytes != read.bytes) {
    std::optional<Json> post = parse_json_value(*bytes);
    read.sample = post ? std::optional<AccountPostSample>(account_post_sample_from_value(*post)) : std::nullopt;
    read.bytes = std::move(*bytes);
  }
  read.stamp = stamp;
  read.settled = now_ns - std::max(stamp.mtime_ns, stamp.ctime_ns) >= note_folder_settle_time().count();
  return read.sample ? &*read.sample : nullptr;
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
  sample.stats.collects = std::max(read_post_stat_number(counts, "collects"), read_post_stat_number(counts, "favorites"));
  sample.stats.comments = read_post_stat_number(counts, "comments");
  sample.stats.shares = read_post_stat_number(counts, "shares");
  sample.stats.views = read_post_stat_number(counts, "views");
  return sample;
}

std::vector<AccountPostSample> read_account_post_samples(const fs::path& account_folder, size_t limit) {
  const fs::path folder = account_folder / "posts";
  // The file system lists in no useful order: the name order makes the
  // samples taken under the limit the same from run to run. The names the
  // limit may reach are listed first; more only when too many of them are
  // not posts.
  std::vector<AccountPostSample> samples;
  PostSampleCache& cache = post_sample_cache();
  std::lock_guard guard(cache.lock);
  if (!cache.by_folder.contains(folder.string()) && cache.by_folder.size() >= kKeptFoldersAtMost)
    cache.by_folder.erase(cache.by_folder.begin());
  std::unordered_map<std::string, PostFileRead>& known = cache.by_folder[folder.string()];
  std::unordered_set<std::string> looked_at;
  for (size_t at_most = limit + 64;; at_most = at_most > SIZE_MAX / 4 ? SIZE_MAX : at_most * 4) {
    const FirstNames first = first_json_file_names(folder, at_most);
    samples.clear();
    for (const std::string& name : first.names) {
      if (samples.size() >= limit) break;
      looked_at.insert(name);
      if (const AccountPostSample* sample = post_sample(known, folder, name)) samples.push_back(*sample);
    }
    if (samples.size() >= limit || !first.more) break;
  }
  // What the listing did not look at is let go.
  std::erase_if(known, [&](const auto& entry) { return !looked_at.contains(entry.first); });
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
