// The media runtime of the program from outside, on a home holding media job
// history (2,000 finished image jobs with their attempts, events and
// pictures):
//  - the CPU the idle `zarvo --headless` uses over a fixed window
//    (ZARVO_MEDIA_IDLE_WINDOW_S, 20 s by default), as utime + stime of
//    /proc/<pid>/stat (which counts the threads that ended too);
//  - a submitted image job's time from "generation:submit-image" to its
//    "generation:job-updated" with status "completed", against an image
//    endpoint on 127.0.0.1 that answers at once, beside that endpoint's own
//    round trip (a fresh connection per request, as the program makes) timed
//    in the same run, interleaved with the jobs; and beside both the least
//    the program's request may cost: the same request through a bare curl
//    child (config file, body on its input, answer on its output, as the
//    program hands it to curl), since image requests go out through curl.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "media_runtime/fake_image_endpoint.h"
#include "media_runtime/media_job_db.h"
#include "helpers/sqlite_statement.h"
#include "bench_program.h"
#include "support/headless_child.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kHistoryJobs = 2000;
constexpr int kJobs = 10;

int idle_window_s() {
  const char* text = std::getenv("ZARVO_MEDIA_IDLE_WINDOW_S");
  int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 20;
}

// utime + stime of the process so far, in milliseconds.
double stat_cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int index = 3; rest >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program's output read in blocks and cut into JSON lines.
struct LineReader {
  int fd = -1;
  std::string buffer;
  bool next(Json& out, Clock::time_point until) {
    while (true) {
      size_t end = buffer.find('\n');
      if (end != std::string::npos) {
        out = Json::parse(buffer.substr(0, end), nullptr, false);
        buffer.erase(0, end + 1);
        return true;
      }
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      if (left <= 0) return false;
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, left) <= 0) return false;
      char block[65536];
      ssize_t got = ::read(fd, block, sizeof block);
      if (got <= 0) return false;
      buffer.append(block, static_cast<size_t>(got));
    }
  }
};

void plant_history(AppState& state) {
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return;
  SqliteConnection& handle = **db;
  (void)sqlite_exec(handle, "BEGIN");
  for (int i = 0; i < kHistoryJobs; ++i) {
    std::string id = "media-job-history-" + std::to_string(i);
    std::string at = std::to_string(1700000000000LL + i * 1000);
    (void)sqlite_exec(handle,
                      "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                      "provider_model, request_json, result_json, current_attempt_no, created_at, updated_at, "
                      "completed_at) VALUES ('" +
                          id +
                          "', 'image', 'generation_studio', 'free_creation', 'interactive', 'completed', "
                          "'zarvo-official', 'gpt-image-1', '{\"prompt\":\"a red kite\",\"count\":1}', "
                          "'{\"progress\":{\"completedImages\":1}}', 1, '" +
                          at + "', '" + at + "', '" + at + "');" +
                          "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
                          "created_at, updated_at) VALUES ('" +
                          id + "-a1', '" + id + "', 1, 'completed', 'k-" + id + "', '" + at + "', '" + at + "');" +
                          "INSERT INTO media_job_artifacts (artifact_id, job_id, kind, relative_path, mime_type, "
                          "created_at) VALUES ('" +
                          id + "-p1', '" + id + "', 'media', 'media/generated/" + id + ".png', 'image/png', '" + at +
                          "');");
    for (const char* type : {"created", "submitting", "completed"})
      (void)sqlite_exec(handle,
                        "INSERT INTO media_job_events (event_id, job_id, event_type, message, created_at) "
                        "VALUES ('" +
                            id + "-" + type + "', '" + id + "', '" + type + "', '" + type + "', '" + at + "')");
  }
  (void)sqlite_exec(handle, "COMMIT");
}

struct Home {
  testing::TempEnv env;
  testing::FakeImageEndpoint endpoint;

  Home() {
    testing::change_stored_home(env, [&](AppState& state) {
      (void)edit_store(state, [&](AppStore& store) {
        store_settings(store).update(endpoint.settings());
        return true;
      });
      plant_history(state);
    });
  }
};

// Starts the program and waits for its first reply and for start-up's own
// background work to settle; a benchmark error when it does not answer.
bool start(benchmark::State& state, testing::HeadlessChild& child, LineReader& reader) {
  child = testing::start_headless(bench_program());
  reader.fd = child.out;
  testing::send_line(child,
                     "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n");
  Json line;
  auto until = Clock::now() + 30s;
  while (reader.next(line, until))
    if (line.is_object() && line.value("id", Json()) == Json(1)) {
      std::this_thread::sleep_for(3s);
      return true;
    }
  state.SkipWithError("the program did not answer");
  return false;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_MediaRuntimeIdleCpu(benchmark::State& state) {
  Home home;
  double stat_ms = -1;
  for (auto _ : state) {
    testing::HeadlessChild child;
    LineReader reader;
    if (!start(state, child, reader)) break;
    double stat_before = stat_cpu_ms(child.pid);
    auto began = Clock::now();
    // Output read meanwhile, so the program never blocks on a full pipe.
    Json line;
    while (reader.next(line, began + std::chrono::seconds(idle_window_s()))) {
    }
    stat_ms = stat_cpu_ms(child.pid) - stat_before;
    (void)testing::finish_headless(child);
    state.SetIterationTime(stat_ms / 1000);
  }
  state.counters["window_s"] = idle_window_s();
  state.counters["stat_cpu_ms"] = stat_ms;
  std::printf("idle CPU over %d s with %d media jobs kept: %.0f ms (utime+stime)\n", idle_window_s(), kHistoryJobs,
              stat_ms);
}
BENCHMARK(BM_MediaRuntimeIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One request to the endpoint as the program sends it, on a fresh
// connection; milliseconds.
double provider_round_trip(const std::string& base_url) {
  auto began = Clock::now();
  httplib::Client client(base_url);
  auto answer = client.Post("/zarvo/v1/images/generations",
                            R"({"model":"gpt-image-1","prompt":"a red kite","n":1,"response_format":"b64_json"})",
                            "application/json");
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  return answer && answer->status == 200 ? ms : -1;
}

extern "C" char** environ;

// The same request through a curl child started as the program starts it
// (its url and headers in a config file, the body on its input, the status
// written after the answer); milliseconds, -1 when it fails.
double curl_child_round_trip(const fs::path& dir, const std::string& base_url) {
  const std::string body = R"({"model":"gpt-image-1","prompt":"a red kite","n":1,"response_format":"b64_json"})";
  auto began = Clock::now();
  const fs::path config = dir / "request.conf";
  {
    std::ofstream out(config, std::ios::trunc);
    out << "url = \"" << base_url << "/zarvo/v1/images/generations\"\n"
        << "header = \"Content-Type: application/json\"\n";
  }
  const std::string config_text = config.string(), headers = (dir / "response-headers.txt").string();
  std::vector<std::string> args{"curl",
                                "-q",
                                "-sS",
                                "-X",
                                "POST",
                                "--connect-timeout",
                                "30",
                                "--max-time",
                                "600",
                                "-K",
                                config_text,
                                "--data-binary",
                                "@-",
                                "-D",
                                headers,
                                "-w",
                                "\n__ZARVO_HTTP_STATUS__:%{http_code}"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int in[2], out[2];
  if (::pipe(in) != 0) return -1;
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid = 0;
  int spawned = ::posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned == 0) (void)!::write(in[1], body.data(), body.size());
  ::close(in[1]);
  std::string answer;
  char block[65536];
  for (ssize_t got; spawned == 0 && (got = ::read(out[0], block, sizeof block)) > 0;)
    answer.append(block, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  bool ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            answer.find("__ZARVO_HTTP_STATUS__:200") != std::string::npos;
  return ok ? ms : -1;
}

// Submit to the completed job's event; milliseconds.
double submit_to_completed(testing::HeadlessChild& child, LineReader& reader, int id) {
  Json submit{{"id", id},
              {"cmd", "ipc_invoke"},
              {"args",
               {{"channel", "generation:submit-image"}, {"payload", {{"prompt", "a red kite"}, {"count", 1}}}}}};
  auto began = Clock::now();
  testing::send_line(child, submit.dump() + "\n");
  std::string job_id;
  std::set<std::string> completed;
  Json line;
  auto until = began + 30s;
  while (reader.next(line, until)) {
    if (!line.is_object()) continue;
    if (line.value("id", Json()) == Json(id)) {
      const Json& value = line.contains("value") ? line["value"] : line;
      if (!value.is_object() || !value.contains("jobId")) return -1;
      job_id = value["jobId"].get<std::string>();
    } else if (line.value("event", "") == "generation:job-updated" && line["payload"].is_object() &&
               line["payload"].value("status", "") == "completed") {
      completed.insert(line["payload"].value("jobId", ""));
    }
    if (!job_id.empty() && completed.count(job_id))
      return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  }
  return -1;
}

void BM_MediaJobSubmitToCompleted(benchmark::State& state) {
  Home home;
  std::vector<double> jobs, trips, curls;
  const fs::path curl_dir = home.env.root() / "curl-floor";
  fs::create_directories(curl_dir);
  for (auto _ : state) {
    testing::HeadlessChild child;
    LineReader reader;
    if (!start(state, child, reader)) break;
    // One job first: the first job's own start-up (folders, catalog) is not
    // what is measured.
    (void)submit_to_completed(child, reader, 2);
    for (int i = 0; i < kJobs; ++i) {
      trips.push_back(provider_round_trip(home.endpoint.base_url()));
      curls.push_back(curl_child_round_trip(curl_dir, home.endpoint.base_url()));
      jobs.push_back(submit_to_completed(child, reader, 10 + i));
      // The job's last writes settle before the next round.
      std::this_thread::sleep_for(200ms);
    }
    (void)testing::finish_headless(child);
    state.SetIterationTime(median(jobs) / 1000);
  }
  state.counters["job_ms"] = median(jobs);
  state.counters["provider_ms"] = median(trips);
  state.counters["curl_child_ms"] = median(curls);
  // The job's own cost over the provider's round trip (the goal's bound is
  // 50 ms), and over the least a request through curl costs.
  state.counters["over_provider_ms"] = median(jobs) - median(trips);
  state.counters["over_curl_child_ms"] = median(jobs) - median(curls);
  std::printf(
      "submit -> completed: median %.1f ms (max %.1f) against the provider's round trip %.2f ms: +%.1f ms; "
      "a bare curl child's round trip %.1f ms: +%.1f ms\n",
      median(jobs), jobs.empty() ? -1 : *std::max_element(jobs.begin(), jobs.end()), median(trips),
      median(jobs) - median(trips), median(curls), median(jobs) - median(curls));
}
BENCHMARK(BM_MediaJobSubmitToCompleted)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
