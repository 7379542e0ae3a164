// A scripted official image endpoint on 127.0.0.1 for the media job tests:
// each request to "/zarvo/v1/images/generations" takes the next scripted
// answer (an HTTP status with a PNG, other bytes or an error, or a stall until
// released); the pictures answered are counted.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "helpers/text_encodings.h"
#include "json/json_write.h"
#include "support/loopback_server.h"
#include "support/test_pictures.h"

namespace zarvo::testing {

class FakeImageEndpoint {
 public:
  struct Answer {
    int status = 200;
    bool stall = false;
    // Milliseconds the answer waits before it is sent.
    int delay_ms = 0;
    // Sent as the picture's bytes in place of a PNG when not empty.
    std::string bytes;
  };

  FakeImageEndpoint() {
    server_.Post("/zarvo/v1/images/generations", [this](const httplib::Request&, httplib::Response& res) {
      Answer answer;
      int number = 0;
      {
        std::unique_lock lock(mutex_);
        number = ++requests_;
        if (!script_.empty()) {
          answer = script_.front();
          script_.pop_front();
        }
        if (answer.stall) {
          ++stalled_;
          changed_.notify_all();
          changed_.wait(lock, [&] { return released_; });
        }
        changed_.notify_all();
      }
      if (answer.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delay_ms));
      if (answer.status != 200) {
        res.status = answer.status;
        res.set_content(R"({"error":"provider down"})", "application/json");
        return;
      }
      std::string png = answer.bytes.empty() ? png_bytes(4, 4, static_cast<uint8_t>(number)) : answer.bytes;
      res.set_content(json_compact_text(Json{{"data", {{{"b64_json", encode_base64(png)}}}}}), "application/json");
      std::lock_guard lock(mutex_);
      ++pictures_;
      changed_.notify_all();
    });
    port_ = serve_on_loopback(server_, thread_);
  }
  ~FakeImageEndpoint() {
    release();
    server_.stop();
    thread_.join();
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The settings that send image jobs here.
  Json settings() const {
    return Json{{"zarvo_official_base_url", base_url()},
                {"image_endpoint", base_url() + "/zarvo/v1"},
                {"image_model", "gpt-image-1"}};
  }
  void script(std::initializer_list<Answer> answers) {
    std::lock_guard lock(mutex_);
    script_.insert(script_.end(), answers);
  }
  // The answers scripted and not yet taken are dropped.
  void forget_script() {
    std::lock_guard lock(mutex_);
    script_.clear();
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int pictures() {
    std::lock_guard lock(mutex_);
    return pictures_;
  }
  // Waits until `count` pictures have been answered (their answers on their
  // way out).
  bool wait_for_pictures(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return pictures_ >= count; });
  }
  bool wait_for_stall(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return stalled_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Stalls from now on are held again until the next `release` (and
  // `wait_for_stall` waits for one of them).
  void hold_again() {
    std::lock_guard lock(mutex_);
    released_ = false;
    stalled_ = 0;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Answer> script_;
  int requests_ = 0;
  int stalled_ = 0;
  int pictures_ = 0;
  bool released_ = false;
};

}  // namespace zarvo::testing
