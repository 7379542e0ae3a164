// Media work that never ends on its own, through `zarvo --headless`: an image
// provider that holds its answer, a result address that sends a byte a
// second, and a hung ffmpeg or ffprobe of a channel. A cancel ends the job's
// request; the end of input ends the program, and a job it cut off
// completes at the next start.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/text_encodings.h"
#include "agent_host/fake_program.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/image_route_home.h"
#include "support/headless_child.h"
#include "support/loopback_server.h"
#include "support/process_state.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How the provider answers one request.
enum class Stall {
  kHold,     // no answer until released
  kDribble,  // a result address whose picture comes one byte a second
  kNone,     // a picture at once
};

const char* stall_name(Stall stall) { return stall == Stall::kHold ? "held answer" : "dribbled download"; }

// The official image endpoint on 127.0.0.1, answering each request by the
// next scripted way (a picture at once when none is left).
class StallingImageProvider {
 public:
  StallingImageProvider() {
    server_.Post("/zarvo/v1/images/generations", [this](const httplib::Request&, httplib::Response& res) {
      Stall way = Stall::kNone;
      {
        std::unique_lock lock(mutex_);
        if (!script_.empty()) {
          way = script_.front();
          script_.pop_front();
        }
        if (way == Stall::kHold) {
          ++stalls_;
          changed_.notify_all();
          changed_.wait(lock, [&] { return released_; });
          return;
        }
      }
      if (way == Stall::kDribble) {
        res.set_content(json_compact_text(Json{{"data", {{{"url", base_url() + "/slow.png"}}}}}), "application/json");
        return;
      }
      res.set_content(json_compact_text(Json{{"data", {{{"b64_json", encode_base64(testing::png_bytes(4, 4, 9))}}}}}),
                      "application/json");
    });
    server_.Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        ++stalls_;
        changed_.notify_all();
      }
      res.set_chunked_content_provider("image/png", [this](size_t, httplib::DataSink& sink) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, 1s, [&] { return released_; })) {
          sink.done();
          return true;
        }
        lock.unlock();
        return sink.write("\x89", 1);
      });
    });
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~StallingImageProvider() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }
    server_.stop();
    thread_.join();
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void script(Stall way) {
    std::lock_guard lock(mutex_);
    script_.push_back(way);
  }
  // Waits until the provider holds `count` stalled requests or downloads in all.
  bool wait_for_stalls(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return stalls_ >= count; });
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Stall> script_;
  int stalls_ = 0;
  bool released_ = false;
};

// Closes the program's input and waits for its exit; a program still
// running after the hang guard is killed and false answered. Its output
// goes to `out`.
bool ends_after_input(testing::HeadlessChild& child, std::string& out, std::chrono::seconds guard) {
  ::close(child.in);
  auto until = std::chrono::steady_clock::now() + guard;
  bool ended = false;
  char buffer[65536];
  while (std::chrono::steady_clock::now() < until) {
    pollfd ready{child.out, POLLIN, 0};
    if (::poll(&ready, 1, 200) > 0) {
      ssize_t n = ::read(child.out, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<size_t>(n));
        continue;
      }
    }
    int status = 0;
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
  }
  ::close(child.out);
  return ended;
}

class MediaWorkStop : public ::testing::Test {
 protected:
  void SetUp() override { workspace = testing::write_image_route_home(env, provider.base_url()); }
  Json job_view(const std::string& id) { return testing::stored_job_view(workspace, id); }
  // The job's status once it is `wanted`, or the last one seen at the hang guard.
  std::string wait_for_status(const std::string& id, std::string_view wanted) {
    auto until = std::chrono::steady_clock::now() + 30s;
    std::string status;
    while (std::chrono::steady_clock::now() < until) {
      Json view = job_view(id);
      status = view.is_object() ? view.value("status", "") : "";
      if (status == wanted) break;
      std::this_thread::sleep_for(100ms);
    }
    return status;
  }
  // Starts the program and submits a job of one picture that the provider
  // stalls in this way; the job's id once the stall holds.
  std::string start_stalled_job(testing::HeadlessChild& child, Stall way) {
    provider.script(way);
    child = testing::start_headless(ZARVO_PROGRAM);
    EXPECT_NE(child.pid, 0);
    auto accepted = testing::ask_channel(child, 1, "generation:submit-image", Json{{"prompt", "风筝"}, {"count", 1}});
    EXPECT_EQ(accepted.reply["value"]["success"], true) << accepted.reply.dump();
    EXPECT_TRUE(provider.wait_for_stalls(++stalls));
    return accepted.reply["value"].value("jobId", "");
  }

  testing::TempEnv env;
  StallingImageProvider provider;
  int stalls = 0;
  fs::path workspace;
};

TEST_F(MediaWorkStop, ACancelEndsAStalledRequestOrDownloadAtOnce) {
  for (Stall way : {Stall::kHold, Stall::kDribble}) {
    SCOPED_TRACE(stall_name(way));
    testing::HeadlessChild child;
    std::string id = start_stalled_job(child, way);
    ASSERT_FALSE(id.empty());
    auto cancel = testing::ask_channel(child, 2, "generation:cancel-job", Json{{"jobId", id}});
    EXPECT_EQ(cancel.reply["value"]["status"], "cancel_requested") << cancel.reply.dump();
    EXPECT_EQ(wait_for_status(id, "cancelled"), "cancelled");
    std::string out;
    EXPECT_TRUE(ends_after_input(child, out, 60s));
    EXPECT_EQ(job_view(id)["artifacts"].size(), 0u);
  }
}

TEST_F(MediaWorkStop, TheEndOfInputLeavesAStalledJobToTheNextStart) {
  for (Stall way : {Stall::kHold, Stall::kDribble}) {
    SCOPED_TRACE(stall_name(way));
    testing::HeadlessChild child;
    std::string id = start_stalled_job(child, way);
    ASSERT_FALSE(id.empty());
    std::string out;
    ASSERT_TRUE(ends_after_input(child, out, 60s)) << "the program still ran at the hang guard";
    Json cut = job_view(id);
    EXPECT_NE(cut["status"], "failed") << cut.dump();
    EXPECT_NE(cut["status"], "cancelled") << cut.dump();
    EXPECT_EQ(cut["artifacts"].size(), 0u);

    // The next start takes the job back; the provider answers at once now.
    testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
    ASSERT_NE(again.pid, 0);
    EXPECT_EQ(wait_for_status(id, "completed"), "completed");
    std::string rest;
    EXPECT_TRUE(ends_after_input(again, rest, 60s));
    EXPECT_EQ(job_view(id)["artifacts"].size(), 1u) << job_view(id).dump();
  }
}

// Whether a process runs whose command line holds `word` (a confined
// program notes nothing the test can read: it is seen running).
bool a_process_runs_with(const std::string& word) {
  const std::vector<testing::ProcessCommandLine> processes = testing::process_command_lines();
  return std::any_of(processes.begin(), processes.end(), [&](const testing::ProcessCommandLine& process) {
    return process.line.rfind("/bin/sh ", 0) == 0 && process.line.find(word) != std::string::npos;
  });
}

TEST_F(MediaWorkStop, TheEndOfInputEndsAHungFfmpegOfAChannel) {
  // Each program hangs once started.
  testing::FakeProgram ffmpeg(env, "ffmpeg", "sleep 600\n");
  testing::FakeProgram ffprobe(env, "ffprobe", "sleep 600\n");
  testing::write_file(workspace / "media" / "clip.mp4", "clip");
  struct Case {
    const char* channel;
    Json payload;
    const char* program;
  } cases[] = {
      {"chat:create-video-thumbnail", Json{{"path", (workspace / "media" / "clip.mp4").string()}}, "ffmpeg"},
      {"generation:prepare-video-retalk-source", Json{{"filePath", "media/clip.mp4"}}, "ffprobe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    ASSERT_NE(child.pid, 0);
    testing::send_line(child, json_compact_text(Json{{"id", 7},
                                                     {"cmd", "ipc_invoke"},
                                                     {"args", {{"channel", c.channel}, {"payload", c.payload}}}}) +
                                  "\n");
    const std::string started = (env.root() / "bin" / c.program).string();
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!a_process_runs_with(started) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(a_process_runs_with(started)) << c.program;
    std::string out;
    ASSERT_TRUE(ends_after_input(child, out, 60s)) << "the program still ran at the hang guard";
    auto replies = testing::replies_by_id(out);
    ASSERT_EQ(replies.count("7"), 1u) << out;
    EXPECT_EQ(replies["7"]["ok"], false);
    EXPECT_EQ(replies["7"]["error"], kMediaWorkEndedText);
  }
}

}  // namespace
}  // namespace zarvo
