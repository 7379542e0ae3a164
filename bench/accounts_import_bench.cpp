// The Accounts API's costs against the file work they stand on. A 64-post
// batch of 2 KiB video posts (waiting for their transcripts, so no learning
// runs in it) through `serve_accounts_api`, beside the same 64 files written
// with the JSON file writer in the same run; "accounts:get" of an account
// with 5,000 posts, beside listing and parsing the same files. The last
// entry reports the two ratios of the medians. And a whole import: 10,000
// new posts (ZARVO_ACCOUNT_IMPORT_POSTS) in batches of 64 through the route,
// against the same posts written as files with an fsync each, in the same
// run: video posts (waiting for transcripts, so learning waits) and text
// posts (learning runs after every batch and projects its new samples into
// the knowledge base). For text posts also the least file work the rules
// allow (the posts, the account's files each learning run rewrites, the
// knowledge notes), written after the import in the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "accounts/account_detail.h"
#include "accounts/account_items.h"
#include "accounts/accounts_api.h"
#include "bench_app_state.h"
#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/held_folder.h"
#include "helpers/folder_files.h"
#include "json/json_write.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<double>>& medians() {
  static std::map<std::string, std::vector<double>> runs;
  return runs;
}

void keep(const std::string& name, double seconds) { medians()[name].push_back(seconds); }

double median_of(const std::string& name) {
  std::vector<double> values = medians()[name];
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Json video_post(int i) {
  return Json{{"platformPostId", "v" + std::to_string(i)},
              {"title", "视频 " + std::to_string(i)},
              {"content", std::string(2048, static_cast<char>('a' + i % 26))},
              {"videoUrl", "http://127.0.0.1:9/v" + std::to_string(i) + ".mp4"}};
}

// A text post of about 2 KiB: a title, sentences a learner reads, tags and
// counts.
Json text_post(int i) {
  std::string content;
  while (content.size() < 2048)
    content += "第" + std::to_string(i) + "篇：我认为每天记录一点就会有变化。你可以先从早上十分钟开始，坚持一周。";
  return Json{{"platformPostId", "t" + std::to_string(i)},
              {"title", "日常分享 " + std::to_string(i) + "：三个小习惯"},
              {"content", content},
              {"tags", Json::array({"习惯", "日常"})},
              {"stats", {{"likes", (i * 37) % 1000}, {"collects", i % 50}}}};
}

// A state whose catalog holds the account "account-u-1", its folder made.
struct AccountBench {
  AccountBench() {
    auto started = serve_accounts_api(*app.state, "POST", "/api/accounts/import-sessions",
                                      R"({"platform":"xhs","platformUserId":"u-1","username":"bench"})");
    if (!started.ok() || started->status != 200) std::abort();
    folder = app.root / "accounts" / "xiaohongshu" / "account-u-1";
  }
  BenchAppState app;
  fs::path folder;
};

void BM_PostsBatchThroughTheRoute(benchmark::State& state) {
  AccountBench bench;
  Json posts = Json::array();
  for (int i = 0; i < 64; ++i) posts.push_back(video_post(i));
  const std::string body = json_compact_text(Json{{"posts", posts}});
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto reply = serve_accounts_api(*bench.app.state, "POST", "/api/accounts/account-u-1/posts/batch", body);
    keep("batch", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!reply.ok() || reply->status != 200) state.SkipWithError("batch failed");
  }
}
BENCHMARK(BM_PostsBatchThroughTheRoute)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_SameSixtyFourFilesWritten(benchmark::State& state) {
  BenchAppState app;
  const fs::path folder = app.root / "posts";
  fs::create_directories(folder);
  std::vector<Json> posts;
  for (int i = 0; i < 64; ++i) posts.push_back(video_post(i));
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i) (void)save_json_file(folder / ("note-v" + std::to_string(i) + ".json"), posts[i]);
    keep("files", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_SameSixtyFourFilesWritten)->Unit(benchmark::kMillisecond)->Iterations(30);

struct LargeAccount : AccountBench {
  LargeAccount() {
    for (int i = 0; i < 5000; ++i) {
      Json post{{"platformPostId", "p" + std::to_string(i)},
                {"title", "标题 " + std::to_string(i)},
                {"content", std::string(400, 'x')},
                {"updatedAt", std::to_string(1700000000000LL + i)},
                {"stats", {{"likes", i}}}};
      (void)save_json_file(folder / "posts" / ("note-p" + std::to_string(i) + ".json"), post);
    }
  }
};

LargeAccount& large_account() {
  static LargeAccount* account = new LargeAccount();
  return *account;
}

void BM_AccountDetailOfFiveThousandPosts(benchmark::State& state) {
  LargeAccount& account = large_account();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto detail = get_account_detail(*account.app.state, Json{{"accountId", "account-u-1"}});
    keep("detail", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!detail.ok()) state.SkipWithError("detail failed");
    benchmark::DoNotOptimize(detail);
  }
}
BENCHMARK(BM_AccountDetailOfFiveThousandPosts)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ListAndParseTheSameFiles(benchmark::State& state) {
  LargeAccount& account = large_account();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    size_t parsed = 0;
    auto held = HeldFolder::open_real(account.folder);
    if (!held.ok()) {
      state.SkipWithError("the account folder cannot be held");
      break;
    }
    for (const std::string& name : list_json_files(held.value(), "posts"))
      parsed += read_json_beneath(held.value(), fs::path("posts") / name).has_value();
    keep("parse", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ListAndParseTheSameFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

// The CPU time this process has used.
double process_cpu_s() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int import_post_count() {
  const char* given = std::getenv("ZARVO_ACCOUNT_IMPORT_POSTS");
  const int count = given ? std::atoi(given) : 0;
  return count > 0 ? count : 10000;
}

// The files an import of text posts must write, as it left them: every file
// of the account folder but its posts (the learning outputs, the account's
// states) and every knowledge note's files.
std::vector<std::pair<fs::path, std::string>> files_below(const fs::path& root, const fs::path& skipped) {
  std::vector<std::pair<fs::path, std::string>> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!skipped.empty() && it->path() == skipped) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file())
      files.emplace_back(fs::relative(it->path(), root), read_file_text(it->path()).value_or(""));
  }
  return files;
}

// The least file work the import's rules allow, in seconds: each batch's new
// posts written and flushed together, then the account's files rewritten
// whole (each a flushed replacement) as every learning run rewrites them, and
// each knowledge note's files written once.
template <class MakePost>
double least_file_work_s(const AccountBench& done, int total, int batch, const MakePost& make_post) {
  const auto account_files = files_below(done.folder, done.folder / "posts");
  const auto note_files = files_below(done.app.root / "knowledge", {});
  BenchAppState floor;
  const fs::path account = floor.root / "account";
  const fs::path notes = floor.root / "knowledge";
  fs::create_directories(account / "posts");
  const auto start = std::chrono::steady_clock::now();
  for (int first = 0; first < total; first += batch) {
    {
      NewFilesSyncedTogether new_posts(NewFilesSyncedTogether::Flush::each_file);
      for (int i = first; i < std::min(total, first + batch); ++i)
        (void)write_file_atomic(account / "posts" / ("note-t" + std::to_string(i) + ".json"),
                                json_pretty_text(make_post(i)));
      (void)new_posts.sync();
    }
    for (const auto& [name, bytes] : account_files) {
      fs::create_directories((account / name).parent_path());
      (void)write_file_atomic(account / name, bytes);
    }
  }
  for (const auto& [name, bytes] : note_files) {
    fs::create_directories((notes / name).parent_path());
    (void)write_file_atomic(notes / name, bytes);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WholeImportAgainstSyncedFiles(benchmark::State& state) {
  const int total = import_post_count();
  const bool text_posts = state.range(0) == 1;
  auto make_post = [&](int i) { return text_posts ? text_post(i) : video_post(i); };
  constexpr int kBatch = 64;
  double import_s = 0, files_s = 0, import_cpu_s = 0, files_cpu_s = 0, floor_s = 0;
  for (auto _ : state) {
    {
      // The reference: every post's text as its own file, flushed.
      BenchAppState reference;
      const fs::path folder = reference.root / "posts";
      fs::create_directories(folder);
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = process_cpu_s();
      for (int i = 0; i < total; ++i)
        (void)write_file_atomic(folder / ("note-v" + std::to_string(i) + ".json"), json_pretty_text(make_post(i)));
      files_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      files_cpu_s = process_cpu_s() - cpu_start;
    }
    AccountBench bench;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_s();
    for (int first = 0; first < total; first += kBatch) {
      Json posts = Json::array();
      for (int i = first; i < std::min(total, first + kBatch); ++i) posts.push_back(make_post(i));
      auto reply = serve_accounts_api(*bench.app.state, "POST", "/api/accounts/account-u-1/posts/batch",
                                      json_compact_text(Json{{"posts", posts}}));
      if (!reply.ok() || reply->status != 200) {
        state.SkipWithError("batch failed");
        return;
      }
    }
    import_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    import_cpu_s = process_cpu_s() - cpu_start;
    if (text_posts) floor_s = least_file_work_s(bench, total, kBatch, make_post);
  }
  if (text_posts) {
    state.counters["floor_files_s"] = floor_s;
    state.counters["import_over_floor_files"] = floor_s > 0 ? import_s / floor_s : 0;
    state.counters["floor_files_over_synced_files"] = files_s > 0 ? floor_s / files_s : 0;
  }
  state.counters["posts"] = total;
  state.counters["import_s"] = import_s;
  state.counters["synced_files_s"] = files_s;
  state.counters["import_over_synced_files"] = files_s > 0 ? import_s / files_s : 0;
  state.counters["import_cpu_s"] = import_cpu_s;
  state.counters["synced_files_cpu_s"] = files_cpu_s;
}
// Arg 0: video posts; arg 1: text posts.
BENCHMARK(BM_WholeImportAgainstSyncedFiles)
    ->ArgName("text_posts")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(medians().size());
  const double files = median_of("files");
  const double parse = median_of("parse");
  state.counters["batch_over_files"] = files > 0 ? median_of("batch") / files : 0;
  state.counters["detail_over_parse"] = parse > 0 ? median_of("detail") / parse : 0;
}
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace
}  // namespace zarvo
