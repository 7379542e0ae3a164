// "generation:list-job-summaries" (limit 200) over 20,000 jobs with 10 events
// and 4 artifacts each, against one SELECT of the same 200 rows on the same
// database in the same run. The goal is the listing, written as its reply's
// text, within 3x of the SELECT.
#include <benchmark/benchmark.h>

#include "bench_app_state.h"
#include "commands/generation/generation_channels.h"
#include "helpers/time_ids.h"
#include "json/json_prewritten.h"
#include "media_runtime/media_job_db.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {
namespace {

constexpr int kJobs = 20000;

// The database filled once for the run, in one transaction.
BenchAppState& filled_state() {
  static BenchAppState* bench = [] {
    auto* made = new BenchAppState();
    auto db = open_media_jobs_db(*made->state).value();
    (void)sqlite_exec(*db, "BEGIN");
    SqliteStatement job(*db,
                        "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                        "request_json, current_attempt_no, created_at, updated_at) VALUES (?1, 'image', 'tool', "
                        "'ai_generation', 'interactive', 'completed', 'p', ?2, 1, ?3, ?3)");
    for (int i = 0; i < kJobs; ++i) {
      std::string id = "media-job-" + std::to_string(1700000000000 + i);
      std::string at = std::to_string(1700000000000 + i);
      std::string request = R"({"prompt":"一只红色的风筝在海边飞","count":4})";
      auto run = [&](const std::string& sql) { (void)sqlite_exec(*db, sql); };
      run("INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, request_json, "
          "current_attempt_no, created_at, updated_at) VALUES ('" +
          id + "', 'image', 'tool', 'ai_generation', 'interactive', 'completed', 'p', '" + request + "', 1, '" + at +
          "', '" + at + "')");
      run("INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, created_at, "
          "updated_at) VALUES ('a-" +
          id + "', '" + id + "', 1, 'completed', 'k', '" + at + "', '" + at + "')");
      for (int e = 0; e < 10; ++e)
        run("INSERT INTO media_job_events (event_id, job_id, attempt_id, event_type, message, payload_json, "
            "created_at) VALUES ('e-" +
            id + "-" + std::to_string(e) + "', '" + id + "', 'a-" + id +
            "', 'artifact_persisted', 'Image persisted', '{\"completedImages\":1}', '" + at + "')");
      for (int a = 0; a < 4; ++a)
        run("INSERT INTO media_job_artifacts (artifact_id, job_id, kind, relative_path, absolute_path, mime_type, "
            "preview_url, metadata_json, created_at) VALUES ('x-" +
            id + "-" + std::to_string(a) + "', '" + id +
            "', 'media', 'generated/p.png', '/tmp/p.png', 'image/png', 'file:///tmp/p.png', '{\"id\":\"m\"}', '" + at +
            "')");
    }
    (void)sqlite_exec(*db, "COMMIT");
    (void)job;
    return made;
  }();
  return *bench;
}

void BM_ListJobSummaries200(benchmark::State& state) {
  AppState& app = *filled_state().state;
  auto first = generation_list_job_summaries(app, Json{{"limit", 200}});
  if (!first.ok() || json_with_prewritten_expanded(*first)["items"].size() != 200) {
    state.SkipWithError("listing failed");
    return;
  }
  // Each answer is written as the dispatcher writes it: a tree and a
  // pre-written answer both cost what it takes to have the reply's text.
  for (auto _ : state) {
    auto answer = generation_list_job_summaries(app, Json{{"limit", 200}});
    if (!answer.ok()) state.SkipWithError("listing failed");
    std::string text = json_compact_text(*answer);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ListJobSummaries200)->Unit(benchmark::kMillisecond);

// The floor: one SELECT of the same 200 rows on a connection of its own.
void BM_SelectSame200Rows(benchmark::State& state) {
  AppState& app = *filled_state().state;
  for (auto _ : state) {
    auto db = open_media_jobs_db(app).value();
    SqliteStatement query(*db,
                          "SELECT * FROM media_jobs WHERE archived_at IS NULL ORDER BY updated_at DESC, job_id DESC "
                          "LIMIT 200");
    int rows = 0;
    while (*query.step()) {
      benchmark::DoNotOptimize(query.text("request_json"));
      ++rows;
    }
    if (rows != 200) state.SkipWithError("select failed");
  }
}
BENCHMARK(BM_SelectSame200Rows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
