// The subagent spawn: stages run in order on the subagent executor, each
// child bounded in time and cancelled with the spawn.
#include "subagents/spawn_subagents.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app_state/streaming_curl_children.h"
#include "core/environment_knobs.h"
#include "core/local_program_work.h"
#include "events/runtime_events.h"
#include "llm_transport/chat_runtime_entries.h"
#include "logging/redaction_registry.h"
#include "subagents/aggregation.h"
#include "subagents/child_runtime.h"
#include "subagents/output_intake.h"
#include "subagents/policy.h"
#include "subagents/spawn_state.h"
#include "subagents/subagent_children.h"

namespace zarvo {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool t_on_subagent_executor = false;

// Eight threads taking children in arrival order. Made on first use and never
// torn down: a child still running at exit was cancelled by then.
class SubagentExecutor {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (threads_started_ < kSubagentExecutorSlots) {
        std::thread([this] { work(); }).detach();
        ++threads_started_;
      }
      queue_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    t_on_subagent_executor = true;
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  size_t threads_started_ = 0;
};

SubagentExecutor& subagent_executor() {
  static SubagentExecutor* executor = new SubagentExecutor();
  return *executor;
}

std::atomic<int> g_running_spawns{0};
// Set at the exit: every spawn then ends as cancelled.
std::atomic<bool> g_exiting{false};

struct SpawnSlot {
  bool taken = false;
  SpawnSlot() {
    int running = g_running_spawns.load();
    while (running < kMaxRunningSubagentSpawns)
      if (g_running_spawns.compare_exchange_weak(running, running + 1)) {
        taken = true;
        return;
      }
  }
  ~SpawnSlot() {
    if (taken) --g_running_spawns;
  }
  SpawnSlot(const SpawnSlot&) = delete;
  SpawnSlot& operator=(const SpawnSlot&) = delete;
};

// One child handed to the executor; shared by the worker and the spawner.
struct ChildJob {
  SubagentChildIdentity identity;
  SubagentSpawnSpec spec;
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool done = false;
  bool cancelled = false;
  Clock::time_point started_at;
  std::optional<Result<SubagentOutput>> result;
};

void run_child_job(AppState& state, const std::shared_ptr<ChildJob>& job, const IntentRoute& child_route,
                   const std::string& user_input, const std::vector<SubagentOutput>& prior_outputs) {
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->cancelled) {
      // Cancelled while it waited for a slot: it never starts.
      job->result = Result<SubagentOutput>(Error{std::string(kSubagentSpawnCancelled)});
      job->done = true;
      job->changed.notify_all();
      return;
    }
    job->started = true;
    job->started_at = Clock::now();
  }
  Result<SubagentOutput> result = [&]() -> Result<SubagentOutput> {
    try {
      return run_subagent_child(state, job->identity, job->spec, child_route, user_input, prior_outputs);
    } catch (const std::exception& e) {
      return Error{std::string("subagent worker failed: ") + e.what()};
    }
  }();
  std::lock_guard<std::mutex> lock(job->mutex);
  job->result = std::move(result);
  job->done = true;
  job->changed.notify_all();
}

// A user cancel of the child's session: its generation ends, its request is
// killed. A child still waiting for a slot never starts.
void cancel_child_job(const AppState& state, ChildJob& job) {
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    if (job.done) return;
    job.cancelled = true;
    started = job.started;
  }
  if (!started) return;
  (void)end_chat_runtime_entry(state, job.identity.child_session_id);
  kill_streaming_curl_child(state, job.identity.child_session_id);
}

std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

IntentRoute child_route_of(const IntentRoute& route, const SubagentSpawnSpec& spec) {
  IntentRoute child = route;
  child.recommended_role = spec.role_id;
  child.reasoning = "child-runtime:" + spec.role_id + "; parentTask=" + spec.parent_task_id;
  child.source = "subagent-runtime";
  child.requires_long_running_task = false;
  child.requires_multi_agent = false;
  return child;
}

SubagentOutput failure_output(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                              const std::string& error) {
  SubagentOutput output;
  output.role_id = spec.role_id;
  output.summary = error;
  output.issues.push_back(Json{{"message", error}});
  output.approved = false;
  output.child_task_id = identity.child_task_id;
  output.child_session_id = identity.child_session_id;
  output.status = "failed";
  return output;
}

struct SpawnContext {
  AppState& state;
  const SubagentSpawnRequest& request;
  std::optional<std::string> parent_runtime_id;
  std::chrono::milliseconds child_limit;
  std::chrono::milliseconds spawn_limit;
  Clock::time_point deadline;
};

void emit_started(const SpawnContext& ctx, const ChildJob& job) {
  emit_runtime_subagent_started(ctx.state, job.spec.parent_task_id, ctx.request.owner_session_id, job.spec.role_id,
                                ctx.request.runtime_mode, job.identity.child_runtime_id, job.identity.child_task_id,
                                job.identity.child_session_id, ctx.parent_runtime_id);
}

void emit_finished(const SpawnContext& ctx, const ChildJob& job, const std::string& status, OptText summary,
                   OptText error) {
  emit_runtime_subagent_finished(ctx.state, job.spec.parent_task_id, ctx.request.owner_session_id, job.spec.role_id,
                                 ctx.request.runtime_mode, job.identity.child_runtime_id, job.identity.child_task_id,
                                 job.identity.child_session_id, ctx.parent_runtime_id, status, summary, error);
}

SubagentOutput handle_child_failure(const SpawnContext& ctx, const ChildJob& job, const std::string& error) {
  write_subagent_log_line(ctx.state, "[subagent][failed] role=" + job.spec.role_id + " | parentTaskId=" +
                                         job.spec.parent_task_id + " | childTaskId=" + job.identity.child_task_id +
                                         " | childSessionId=" + job.identity.child_session_id +
                                         " | error=" + log_preview(error, 1200));
  (void)record_subagent_failure(ctx.state, job.identity, error, job.spec);
  emit_finished(ctx, job, "failed", std::nullopt, error);
  return failure_output(job.identity, job.spec, error);
}

// Why a spawn ends before its children do.
std::optional<std::string> spawn_stop_reason(const SpawnContext& ctx) {
  if (g_exiting.load() || (ctx.request.cancelled && ctx.request.cancelled()))
    return std::string(kSubagentSpawnCancelled);
  if (Clock::now() >= ctx.deadline) return subagent_spawn_timeout_text(ctx.spawn_limit);
  return std::nullopt;
}

// Every child of the stage not yet ended is cancelled, waited for a short
// while and recorded failed with the reason.
void end_stage_children(const SpawnContext& ctx, const std::vector<std::shared_ptr<ChildJob>>& jobs, size_t from,
                        const std::string& reason) {
  for (size_t i = from; i < jobs.size(); ++i) cancel_child_job(ctx.state, *jobs[i]);
  const Clock::time_point grace = Clock::now() + std::chrono::seconds(1);
  for (size_t i = from; i < jobs.size(); ++i) {
    std::unique_lock<std::mutex> lock(jobs[i]->mutex);
    jobs[i]->changed.wait_until(lock, grace, [&] { return jobs[i]->done; });
    lock.unlock();
    (void)handle_child_failure(ctx, *jobs[i], reason);
  }
}

// The child's result, or the reason the spawn ends.
Result<Result<SubagentOutput>> wait_for_child(const SpawnContext& ctx, ChildJob& job) {
  constexpr auto kPoll = std::chrono::milliseconds(20);
  std::unique_lock<std::mutex> lock(job.mutex);
  for (;;) {
    if (job.changed.wait_for(lock, kPoll, [&] { return job.done; })) return std::move(*job.result);
    lock.unlock();
    if (auto reason = spawn_stop_reason(ctx)) return Error{*reason};
    lock.lock();
    if (job.started && !job.cancelled && Clock::now() - job.started_at >= ctx.child_limit) {
      lock.unlock();
      cancel_child_job(ctx.state, job);
      lock.lock();
      job.changed.wait_for(lock, std::chrono::seconds(1), [&] { return job.done; });
      return Result<SubagentOutput>(Error{subagent_child_timeout_text(ctx.child_limit)});
    }
  }
}

void write_dropped_line(const AppState& state, const SubagentSpawnSpec& spec, const char* why) {
  write_subagent_log_line(state, "[subagent][dropped] role=" + spec.role_id + " | parentTaskId=" + spec.parent_task_id +
                                     " | stage=" + std::to_string(spec.stage) + " | reason=" + why);
}

}  // namespace

std::string subagent_child_timeout_text(std::chrono::milliseconds limit) {
  return "subagent child timed out after " + limit_text(limit);
}

std::string subagent_spawn_timeout_text(std::chrono::milliseconds limit) {
  return "subagent spawn timed out after " + limit_text(limit);
}

bool on_subagent_executor() { return t_on_subagent_executor; }

bool end_subagent_spawns_at_exit(std::chrono::milliseconds wait) {
  g_exiting = true;
  const Clock::time_point until = Clock::now() + wait;
  while (g_running_spawns.load() > 0) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Result<Json> spawn_subagents(AppState& state, const SubagentSpawnRequest& request) {
  if (g_exiting.load()) return Error{std::string(kSubagentSpawnCancelled)};
  SpawnSlot slot;
  if (!slot.taken) return Error{std::string(kSubagentSpawnsBusy)};
  // A key handed in for the children is redacted from every log line.
  register_secrets_in(request.model_config);

  SpawnContext ctx{state,
                   request,
                   std::nullopt,
                   milliseconds_from_environment(kSubagentChildLimitKnob).value_or(kSubagentChildLimit),
                   milliseconds_from_environment(kSubagentSpawnLimitKnob).value_or(kSubagentSpawnLimit),
                   {}};
  ctx.deadline = Clock::now() + ctx.spawn_limit;
  const std::string& parent_task_id = request.task_id;

  ZARVO_TRY_ASSIGN(ctx.parent_runtime_id, ensure_task_runtime_id(state, parent_task_id, request.owner_session_id));
  ZARVO_TRY_ASSIGN(SubagentCollabSetup collab,
                   setup_subagent_collab_session(state, parent_task_id, request.owner_session_id, request.runtime_mode,
                                                 request.route));
  if (collab.session)
    emit_runtime_event(state, "runtime:collab-session-changed", collab.session->owner_session_id, std::nullopt,
                       std::nullopt, std::nullopt,
                       Json{{"collabSessionId", collab.collab_session_id},
                            {"session", record_to_value(*collab.session)}});

  Json options = request.metadata.is_object() ? request.metadata : Json::object();
  options["collabSessionId"] = collab.collab_session_id;
  const Json* model_config = request.model_config.is_null() ? nullptr : &request.model_config;
  std::vector<SubagentSpawnSpec> specs =
      read_subagent_spawn_options(request.route, request.runtime_mode, parent_task_id, request.owner_session_id,
                                  &options, model_config);
  for (size_t i = kMaxSubagentChildrenPerSpawn; i < specs.size(); ++i)
    write_dropped_line(state, specs[i], "at most 16 children per spawn");
  if (specs.size() > kMaxSubagentChildrenPerSpawn) specs.resize(kMaxSubagentChildrenPerSpawn);

  std::map<uint64_t, std::vector<SubagentSpawnSpec>> stages;
  for (SubagentSpawnSpec& spec : specs) {
    spec.collab_session_id = collab.collab_session_id;
    // The children run on threads of their own: who started the work goes
    // with them (a spawn asked for in a channel's body keeps the body's mark).
    spec.from_local_program = request.from_local_program || doing_local_program_work();
    stages[spec.stage].push_back(std::move(spec));
  }

  std::vector<SubagentOutput> outputs;
  for (auto& [stage, stage_specs] : stages) {
    if (auto reason = spawn_stop_reason(ctx)) return Error{*reason};
    std::vector<std::shared_ptr<ChildJob>> jobs;
    for (size_t i = 0; i < stage_specs.size(); ++i) {
      if (i >= kMaxSubagentChildrenPerStage) {
        write_dropped_line(state, stage_specs[i], "at most 4 children per stage");
        continue;
      }
      const SubagentSpawnSpec& spec = stage_specs[i];
      IntentRoute child_route = child_route_of(request.route, spec);
      auto identity = create_subagent_child(state, parent_task_id, ctx.parent_runtime_id, spec, child_route);
      if (!identity) {
        // The children already started would otherwise run unattended.
        end_stage_children(ctx, jobs, 0, identity.error());
        return std::move(identity).take_error();
      }
      auto job = std::make_shared<ChildJob>();
      job->identity = std::move(*identity);
      job->spec = spec;
      emit_started(ctx, *job);
      subagent_executor().post([&state, job, child_route = std::move(child_route), input = request.request_text,
                                prior = outputs] { run_child_job(state, job, child_route, input, prior); });
      jobs.push_back(std::move(job));
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
      auto waited = wait_for_child(ctx, *jobs[i]);
      if (!waited) {
        end_stage_children(ctx, jobs, i, waited.error());
        return std::move(waited).take_error();
      }
      Result<SubagentOutput> result = std::move(*waited);
      if (result) {
        emit_finished(ctx, *jobs[i], "completed", result->summary, std::nullopt);
        outputs.push_back(std::move(*result));
      } else {
        outputs.push_back(handle_child_failure(ctx, *jobs[i], result.error()));
      }
    }
  }

  ZARVO_TRY_ASSIGN(Json aggregate, aggregate_subagent_outputs(state, outputs));
  ZARVO_TRY_STATUS(set_parent_aggregation_status(state, parent_task_id, aggregate));
  return aggregate;
}

}  // namespace zarvo
