// The headless shell's line protocol.
#include "shell/headless_shell.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error_output.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "http_utils/http_exchange.h"
#include "json/json_depth.h"
#include "json/json_plain_parse.h"
#include "knowledge_index/index_jobs.h"
#include "media_runtime/media_runtime_loop.h"
#include "shell/request_lines.h"
#include "shell/request_nesting.h"
#include "shell/window_commands.h"

namespace zarvo {

namespace {

// Lines from replies and events are written whole, one at a time, from any
// thread: the line and its break in one write, so a reader that waits for
// the line is woken once, by all of it. The process's standard output is
// written straight to its descriptor (nothing else writes it once the shell
// runs): through the stream its buffer would cut a long line into pieces of
// its size, each a write of its own.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out), to_descriptor_(&out == &std::cout) {
    if (to_descriptor_) out_.flush();
  }
  void write(std::string line) {
    line.push_back('\n');
    write_pieces(line, {}, {});
  }
  // A line given in three pieces (an event's head, its payload of up to
  // megabytes, the end with the break), written as they stand in one write
  // instead of copied into one text first.
  void write_pieces(std::string_view head, std::string_view body, std::string_view tail) {
    std::lock_guard lock(mutex_);
    if (to_descriptor_) return write_all({head, body, tail});
    for (std::string_view piece : {head, body, tail})
      out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    out_.flush();
  }

 private:
  static void write_all(std::array<std::string_view, 3> pieces) {
    size_t first = 0;
    while (first < pieces.size() && pieces[first].empty()) ++first;
    while (first < pieces.size()) {
      std::array<iovec, 3> parts{};
      int count = 0;
      for (size_t i = first; i < pieces.size(); ++i)
        if (!pieces[i].empty()) parts[count++] = iovec{const_cast<char*>(pieces[i].data()), pieces[i].size()};
      const ssize_t n = ::writev(STDOUT_FILENO, parts.data(), count);
      if (n > 0) {
        size_t written = static_cast<size_t>(n);
        while (first < pieces.size() && written >= pieces[first].size()) {
          written -= pieces[first].size();
          ++first;
        }
        if (first < pieces.size()) pieces[first].remove_prefix(written);
        while (first < pieces.size() && pieces[first].empty()) ++first;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // An output left non-blocking by whoever started the program.
        pollfd room{STDOUT_FILENO, POLLOUT, 0};
        (void)::poll(&room, 1, -1);
      } else {
        return;  // the reader is gone: nothing more reaches it
      }
    }
  }

  std::ostream& out_;
  const bool to_descriptor_;
  std::mutex mutex_;
};

class HeadlessEventSink : public EventSink {
 public:
  explicit HeadlessEventSink(std::shared_ptr<LineWriter> writer) : writer_(std::move(writer)) {}
  void emit(std::string_view event, const std::string& payload_json) override {
    std::string head = "{\"event\":";
    write_json_string(head, event);
    head += ",\"payload\":";
    // The payload (a runner status of megabytes) is written where it stands.
    writer_->write_pieces(head, payload_json.empty() ? std::string_view("null") : std::string_view(payload_json),
                          "}\n");
  }

 private:
  std::shared_ptr<LineWriter> writer_;
};

// Without a desktop session a notification can only be recorded.
class HeadlessServices : public ShellServices {
 public:
  Status show_notification(const std::string& title, const std::optional<std::string>& body,
                           const std::optional<std::string>&) override {
    std::string line = "notification: ";
    line += title;
    if (body) line += " — " + *body;
    write_error_line(line);
    return ok_status();
  }
  Status open_with_system(const std::string& target) override {
    return Error{"cannot open " + target + ": the headless shell has no desktop session"};
  }
};

// Room for a reply's line: its pre-written parts (most of a long reply)
// and some more for the rest, so that writing the line moves its bytes once.
size_t reply_room(const Result<Json>& outcome) {
  size_t room = 4096;
  if (!outcome.ok() || !outcome.value().is_object()) return room;
  for (const Json& member : outcome.value()) {
    if (member.is_binary()) room += member.get_binary().size();
  }
  return room;
}

std::string reply_line(const Json& id, const Result<Json>& outcome) {
  std::string line;
  line.reserve(reply_room(outcome));
  line += "{\"id\":";
  write_json_compact(line, id);
  if (outcome.ok()) {
    line += ",\"ok\":true,\"value\":";
    write_json_compact(line, outcome.value());
  } else {
    line += ",\"ok\":false,\"error\":";
    write_json_string(line, outcome.error());
  }
  line += "}";
  return line;
}

// Counts calls that still owe a reply, so the end of input can wait for them.
class PendingCalls {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t count_ = 0;
};

// The setup hook's background work held for the first reply (the scheduler's
// first tick, refreshes, warm-ups): it starts once the first reply line has
// been written, so the start's answer neither waits for it nor competes with
// it, or after a limit when no call comes.
class FirstReplyWork {
 public:
  void hold(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      if (!started_.load()) return held_.push_back(std::move(work));
    }
    work();
  }
  // Every reply calls it; only the first finds work to start.
  void start() {
    if (started_.load()) return;
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      if (started_.exchange(true)) return;
      work = std::move(held_);
    }
    for (auto& job : work) job();
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> started_{false};
  std::vector<std::function<void()>> held_;
};

// With no call the held work starts after this long.
constexpr std::chrono::milliseconds kAfterFirstReplyLimit{3000};

// What the jobs that read the input in turn share: the reading (one job
// reads at a time), the calls still owed a reply, and the input's end, told
// once it has been read (or when no job is left to read it).
struct HeadlessServing {
  HeadlessServing(std::istream& in, std::shared_ptr<LineWriter> line_writer, ShellApp shell_app,
                  std::shared_ptr<FirstReplyWork> held)
      : lines(in), writer(std::move(line_writer)), app(shell_app), first_reply_work(std::move(held)) {}
  RequestLines lines;
  std::shared_ptr<LineWriter> writer;
  ShellApp app;
  std::shared_ptr<FirstReplyWork> first_reply_work;
  std::shared_ptr<PendingCalls> pending = std::make_shared<PendingCalls>();
  std::promise<void> input_ended;
  std::atomic<bool> end_told{false};
};

// One request line: answered at once when it is not a call, else handed to
// the command, with `hand_on` for a task that runs on this thread.
void serve_line(HeadlessServing& serving, const std::string& line, const std::function<void()>& hand_on) {
  const std::shared_ptr<LineWriter>& writer = serving.writer;
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  if (json_text_nesting(line, kMaxRequestNesting) > kMaxRequestNesting)
    return writer->write(reply_line(Json(), Error{request_too_deep_text()}));
  // Most lines are plain JSON, read at once; the full parser decides the rest.
  std::optional<Json> plain = parse_plain_json(line);
  Json request = plain ? std::move(*plain) : Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object())
    return writer->write(reply_line(Json(), Error{"invalid request: not a JSON object"}));
  auto id_at = request.find("id");
  Json id = id_at == request.end() ? Json() : std::move(*id_at);
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string())
    return writer->write(reply_line(id, Error{"invalid request: \"cmd\" must be a text"}));
  WindowCall call;
  call.command = std::move(cmd->get_ref<std::string&>());
  auto args = request.find("args");
  call.args = (args == request.end() || args->is_null()) ? Json::object() : std::move(*args);
  serving.pending->add();
  call.reply = WindowReply(
      [writer, pending = serving.pending, held = serving.first_reply_work, id = std::move(id)](Result<Json> outcome) {
        writer->write(reply_line(id, outcome));
        held->start();
        pending->done();
      });
  WindowReply reply = call.reply;
  std::string name = call.command;
  if (!window_command_handler(serving.app, std::move(call), hand_on)) reply.send(Error{command_not_found_text(name)});
}

// Reads and serves request lines on a thread of the blocking pool until the
// input ends or a task takes the thread for good: a call's line and its reply
// are handled on one thread, and no call waits for another thread to wake.
// While a task runs here, another job reads the input: one already waiting
// (the jobs wait for the input together), else a new one. Back from the
// task, the job reads on unless two others already wait.
void serve_input(std::shared_ptr<HeadlessServing> serving) {
  RequestLines& lines = serving->lines;
  std::string line;
  while (lines.next(line)) {
    bool ran_here = false;
    bool handed_on = false;
    serve_line(*serving, line, [&] {
      ran_here = true;
      if (lines.waits_together() && !lines.needs_another_reader()) return;
      handed_on = true;
      spawn_blocking([serving] { serve_input(serving); });
    });
    if (!ran_here) continue;
    if (!lines.waits_together() ? handed_on : !lines.reads_on()) return;
  }
  if (!serving->end_told.exchange(true)) serving->input_ended.set_value();
}

}  // namespace

int run_headless_shell(AppState& state, std::istream& in, std::ostream& out, const AppSetupHook& setup) {
  auto writer = std::make_shared<LineWriter>(out);
  set_event_sink(std::make_shared<HeadlessEventSink>(writer));
  auto first_reply_work = std::make_shared<FirstReplyWork>();
  if (setup) {
    SetupMainWindow no_window{
        .use_own_title_bar = {},
        .after_first_reply =
            [first_reply_work](std::function<void()> work) { first_reply_work->hold(std::move(work)); },
    };
    setup(state, &no_window);
  }
  HeadlessServices services;
  auto serving = std::make_shared<HeadlessServing>(in, writer, ShellApp{&state, &services}, first_reply_work);
  std::future<void> input_ended = serving->input_ended.get_future();
  std::shared_ptr<PendingCalls> pending = serving->pending;
  // Only the reading jobs hold the shared part: should none be left to read
  // (a job dropped, one that failed), its promise breaks and the wait ends.
  spawn_blocking([serving = std::move(serving)] { serve_input(serving); });
  if (input_ended.wait_for(kAfterFirstReplyLimit) == std::future_status::timeout) first_reply_work->start();
  input_ended.wait();
  // Media work stops (a stalled provider, a hung ffmpeg) and its jobs go on
  // at the next start, so the end waits for none of it.
  stop_media_work(state);
  // So do uploads (a note's transcription): a service that takes its time
  // never holds the end, and a note's transcription goes on at the next start.
  stop_file_uploads();
  pending->wait_idle();
  // An index build stops (its child processes killed) and is due again at
  // the next start, so the end never waits for one.
  stop_knowledge_index_builds(state, kIndexBuildStopWait);
  // A chat turn answered at once still streams its events; they go out
  // before the sink does.
  state.detached_work.wait_idle();
  set_event_sink(nullptr);
  return 0;
}

}  // namespace zarvo
