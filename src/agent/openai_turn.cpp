// The OpenAI-protocol interactive turn loop.
#include "agent/openai_turn.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "agent/generated_media_of_result.h"
#include "agent/generated_media_sections.h"
#include "agent/llm_input_attachments.h"
#include "agent/openai_turn_request.h"
#include "agent/pending_tool_calls.h"
#include "agent/provider_messages.h"
#include "agent/reply_texts.h"
#include "agent/round_files_write.h"
#include "agent/session_task_hint_clearing.h"
#include "agent/stream_breaker.h"
#include "agent/tool_call_effects.h"
#include "agent/tool_result_fields.h"
#include "agent/tool_result_recorders.h"
#include "agent/turn_hard_stop.h"
#include "agent/turn_message_checks.h"
#include "agent/turn_messages.h"
#include "agent/turn_requirements.h"
#include "agent/turn_run_state.h"
#include "agent/turn_system_prompt.h"
#include "agent/turn_tools.h"
#include "agent_host/tool_executor.h"
#include "app_state/app_state.h"
#include "core/beside_work.h"
#include "core/runtime.h"
#include "events/runtime_events.h"
#include "events/tool_call_guard.h"
#include "helpers/flatten_newlines.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "llm_transport/chat_runtime_entries.h"
#include "llm_transport/provider_quirks.h"
#include "llm_transport/transport_error.h"
#include "logging/host_log.h"
#include "session/session_bundles.h"
#include "session/session_transcript_writing.h"
#include "session/session_turn_facts.h"
#include "tools/compat/legacy_tool_call.h"
#include "tools/registry/tool_result_budget.h"
#include "wander/wander_reply.h"

namespace zarvo {

namespace {

constexpr const char* kProtocol = "openai";

int64_t millis_since(int64_t start) {
  const int64_t now = now_millis();
  return now > start ? now - start : 0;
}

// Whether every call of a round, as it will run, changes nothing: what the
// next request is made of reads the same before the calls as after them.
bool round_changes_nothing(const std::vector<ModelToolCall>& calls) {
  return std::all_of(calls.begin(), calls.end(), [](const ModelToolCall& call) {
    TranslatedToolCall translated = translate_legacy_tool_call(call.name, call.arguments);
    if (translated.tool.empty()) return tool_call_changes_nothing(call.name, call.arguments);
    return tool_call_changes_nothing(translated.tool, translated.input);
  });
}

// The model's answer, with whether its text already reached the view.
struct RoundAnswer {
  OpenAiTurnResponse response;
  bool streamed_live = false;
};

// What a finished final answer leads to.
enum class FinalStep { Done, NextRound };

class OpenAiTurn {
 public:
  OpenAiTurn(const TurnLoopRequest& request, const OpenAiTurnHooks& hooks)
      : request_(request),
        hooks_(hooks),
        state_(*request.app),
        session_(request.session_id.empty() ? std::nullopt : std::optional<std::string>(request.session_id)),
        mode_(request.runtime_mode),
        label_(session_.value_or(mode_)),
        pending_(state_, session_),
        is_wander_(mode_ == "wander"),
        is_brand_init_(mode_ == "brand-initialization"),
        quirks_(detect_provider_quirks(request.settings)),
        readable_(attachment_search_folders(state_)) {}

  Result<std::string> run();

 private:
  Status check_cancel();
  void push(Json message) { push_message_to_both(lists_.context, lists_.history, std::move(message)); }
  void push_user(std::string text) { push(chat_message_value("user", std::move(text))); }
  void set_up_requirements();
  Result<RoundAnswer> send_round(unsigned r, const std::optional<std::string>& notice, unsigned shown);
  void emit_thought(const std::string& text);
  void start_next_prompt();
  Status run_tool_round(const RoundAnswer& answer, unsigned shown);
  Status run_tool_call(const ModelToolCall& call, unsigned shown);
  Result<FinalStep> final_answer(const RoundAnswer& answer, std::string& reply);
  std::string auto_save(std::string reply);
  Result<std::string> finish(std::string reply);

  const TurnLoopRequest& request_;
  const OpenAiTurnHooks& hooks_;
  AppState& state_;
  std::optional<std::string> session_;
  std::string mode_;
  std::string label_;
  PendingToolCalls pending_;
  bool is_wander_;
  bool is_brand_init_;
  ProviderQuirks quirks_;
  AttachmentSearchFolders readable_;
  TurnMessages lists_;
  SessionTaskRequirements requirements_;
  RequirementProgress progress_;
  unsigned round_ = 0;
  unsigned enforcement_count_ = 0;
  bool had_tool_round_ = false;
  // A wander answer given before any file read is sent back once at most.
  bool wander_corrected_ = false;
  GeneratedMedia media_;
  std::vector<InteractiveToolOutcomeDigest> last_round_;
  RepeatedToolCallGuardState guard_;

  // The tool round in progress.
  std::vector<InteractiveToolOutcomeDigest> round_digests_;
  std::vector<ActivatedSkillNote> round_skills_;
  std::optional<std::string> project_bound_notice_;
  std::optional<std::string> unsaved_notice_;
  // The next request's system prompt, built beside the round's files on a
  // thread of the blocking pool (kept between rounds) into `next_prompt_`.
  std::string next_prompt_;
  PooledWork next_prompt_work_;
  // The bundle text of the history's first messages, kept from write to
  // write of this turn (the history only grows).
  HeldBundleMessagesText bundle_text_;
  // What this turn's last transcript write left.
  TranscriptWriteMark transcript_mark_;
  // The last round's files being written; it reads the history list, so it
  // is declared after it and waited for before the list changes.
  RoundFilesWrite round_files_;
};

Status OpenAiTurn::check_cancel() {
  if (!session_ || !chat_runtime_status(state_, *session_)) return ok_status();
  update_chat_runtime_state(state_, session_, "", "cancelled");
  return transport_failure(cancelled_transport_error(false));
}

void OpenAiTurn::set_up_requirements() {
  if (!session_) return;
  // A manuscript saved by an earlier turn settles the task hints for good.
  Result<bool> has_hints = session_requires_task_actions(state_, *session_);
  if (has_hints.ok() && has_hints.value()) {
    Result<std::vector<Json>> bundle = load_session_bundle(state_.store_path, *session_);
    if (bundle.ok())
      for (const Json& message : bundle.value())
        if (message_saved_manuscript(message)) {
          (void)clear_session_task_hints(state_, *session_);
          break;
        }
  }
  Result<SessionTaskRequirements> requirements = session_task_requirements(state_, *session_);
  if (requirements.ok()) requirements_ = requirements.value();
}

Result<RoundAnswer> OpenAiTurn::send_round(unsigned r, const std::optional<std::string>& notice, unsigned shown) {
  std::string tool_choice = "auto";
  if (notice || is_brand_init_) {
    tool_choice = "none";
  } else if (r == 0 && (any_requirement(requirements_) || is_wander_)) {
    tool_choice = "required";
  } else if (r >= request_.max_tool_rounds) {
    tool_choice = "none";
  }
  const ThinkingMode thinking = resolve_thinking_mode(quirks_, mode_, tool_choice);
  const bool stream = !is_wander_ && !streaming_disabled_for(mode_, request_.settings);
  // A round the user stopped before it began sends nothing.
  ZARVO_TRY_STATUS(check_cancel());
  if (session_) emit_runtime_stream_start(state_, session_, "thinking", mode_);
  log_debug(state_, "[timing][wander-runtime][" + label_ + "] turn-" + std::to_string(shown) +
                        "-request elapsed=0ms | toolChoice=" + tool_choice + " thinkingDisabled=" +
                        (thinking.disable_thinking ? "true" : "false") + " stream=" + (stream ? "true" : "false"));
  const int64_t started = now_millis();
  if (notice || r >= request_.max_tool_rounds) ZARVO_TRY_STATUS(round_files_.wait());
  if (notice) {
    push_user(*notice);
  } else if (r >= request_.max_tool_rounds) {
    push_user(kToolRoundBudgetNotice);
  }
  OpenAiRoundOptions options;
  options.runtime_mode = mode_;
  const bool prompt_ahead = next_prompt_work_.valid();
  if (!prompt_ahead) options.system_prompt = build_turn_system_prompt(state_, session_, mode_);
  if (std::optional<std::string> invalid = validate_turn_messages(lists_.context)) return Error{*invalid};
  options.tool_choice = tool_choice;
  options.thinking_disabled = thinking.disable_thinking;
  options.stream = stream;
  if (r < request_.max_tool_rounds && !notice && !is_brand_init_)
    options.tools = hooks_.tools ? hooks_.tools(state_, mode_, session_) : collect_turn_tools(state_, mode_, session_);
  if (prompt_ahead) {
    next_prompt_work_.join();
    options.system_prompt = std::move(next_prompt_);
  }
  OpenAiTurnSend send;
  send.state = &state_;
  send.session_id = session_;
  send.runtime_mode = mode_;
  send.settings = request_.settings;
  send.quirks = quirks_;
  send.body = build_openai_turn_body(request_.settings, quirks_, options, lists_.context);
  send.allow_json_fallback = thinking.allow_stream_fallback;
  send.hooks = hooks_.transport;
  ZARVO_TRY_STATUS(round_files_.before_request());
  Result<OpenAiTurnResponse> response = send_openai_turn_request(send);
  if (!response.ok()) {
    // A stream the cancel stopped ends as every cancelled turn does.
    if (response.error_kind() == ErrorKind::Cancelled) ZARVO_TRY_STATUS(check_cancel());
    update_chat_runtime_state(state_, session_, "", response.error());
    return std::move(response).take_error();
  }
  ZARVO_TRY_STATUS(check_cancel());
  log_debug(state_, "[timing][wander-runtime][" + label_ + "] turn-" + std::to_string(shown) +
                        "-response elapsed=" + std::to_string(millis_since(started)) + "ms");
  RoundAnswer answer{std::move(response).value(), false};
  answer.streamed_live = stream && !answer.response.fallback_used;
  return answer;
}

void OpenAiTurn::emit_thought(const std::string& text) {
  if (is_blank(text)) return;
  emit_runtime_text_delta(state_, session_.value_or(""), "thought", text);
  if (session_)
    emit_runtime_checkpoint(state_, std::nullopt, session_, "chat.thought_end", "thought stream completed",
                            std::nullopt);
}

Status OpenAiTurn::run_tool_call(const ModelToolCall& call, unsigned shown) {
  ZARVO_TRY_STATUS(check_cancel());
  const int64_t started = now_millis();
  std::string name = call.name;
  Json arguments = call.arguments;
  TranslatedToolCall translated = translate_legacy_tool_call(call.name, call.arguments);
  if (!translated.tool.empty()) {
    name = translated.tool;
    arguments = translated.input;
  }
  round_files_.note_call(name, arguments);
  pending_.add(call.id, name);
  emit_runtime_tool_start(state_, session_, call.id, name, arguments, tool_call_trace_label(name, arguments));
  Result<Json> outcome =
      execute_tool_call(InteractiveToolContext{state_, mode_, session_, call.id, request_.from_local_program}, name,
                        arguments);
  const std::string timing = "[timing][wander-runtime][" + label_ + "] turn-" + std::to_string(shown) + "-tool-" + name;
  if (!outcome.ok()) {
    const std::string& error = outcome.error();
    emit_runtime_tool_end(state_, session_, call.id, name, false, error);
    pending_.remove(call.id);
    log_debug(state_, timing + " elapsed=" + std::to_string(millis_since(started)) + "ms | success=false");
    if (session_)
      ZARVO_TRY_STATUS(record_failed_tool_result(state_, session_, call.id, call.name, name, error, arguments));
    push(append_tool_result_message(call.id, name, error, false));
    if (!unsaved_notice_ && session_ && workflow_error_wants_save(name, error)) {
      Result<std::optional<std::string>> project = session_authoring_project_path(state_, *session_);
      if (project.ok() && project.value()) unsaved_notice_ = unsaved_manuscript_notice(*project.value());
    }
    round_digests_.push_back(build_tool_outcome_digest(name, arguments, error, false));
    return check_cancel();
  }
  const Json& value = outcome.value();
  const std::vector<ActivatedSkill> activations = workflow_skill_activation(name, value);
  GeneratedMedia media = generated_media_of_tool_result(name, arguments, value);
  media_.images.insert(media_.images.end(), media.images.begin(), media.images.end());
  media_.videos.insert(media_.videos.end(), media.videos.begin(), media.videos.end());
  BudgetedToolResult budgeted = fit_tool_result_to_budget(mode_, name, value);
  emit_runtime_tool_update(state_, session_, call.id, name, flatten_newlines(budgeted.text, 1200));
  emit_runtime_tool_end(state_, session_, call.id, name, true, budgeted.text);
  pending_.remove(call.id);
  log_debug(state_, timing + " elapsed=" + std::to_string(millis_since(started)) + "ms | success=true");
  if (session_)
    ZARVO_TRY_STATUS(record_completed_tool_result(state_, session_, call.id, call.name, name, budgeted.text,
                                                  budgeted.truncated, arguments, value));
  push(append_tool_result_message(call.id, name, budgeted.text, true));
  collect_llm_input_attachments(lists_.context, lists_.history, value, kProtocol, request_.settings.model, readable_);
  update_requirement_progress(progress_, requirements_, name, arguments, value);
  for (const ActivatedSkill& skill : activations) {
    emit_runtime_checkpoint(state_, std::nullopt, session_, "chat.skill_activated", "skill activated",
                            Json{{"description", skill.description ? Json(*skill.description) : Json()},
                                 {"name", skill.name}});
    round_skills_.push_back({skill.name, skill.persisted_to_session});
  }
  if (!project_bound_notice_ && session_ && creates_manuscript_project(name, arguments)) {
    Result<std::optional<std::string>> project = session_authoring_project_path(state_, *session_);
    if (project.ok() && project.value())
      project_bound_notice_ = project_bound_notice(created_project_path(value, *project.value()));
  }
  round_digests_.push_back(build_tool_outcome_digest(name, arguments, budgeted.text, true));
  enforcement_count_ = 0;
  return check_cancel();
}

void OpenAiTurn::start_next_prompt() {
  next_prompt_work_ = PooledWork(
      Runtime::global().blocking_pool(), [this] { next_prompt_ = build_turn_system_prompt(state_, session_, mode_); },
      nullptr);
}

Status OpenAiTurn::run_tool_round(const RoundAnswer& answer, unsigned shown) {
  ZARVO_TRY_STATUS(round_files_.wait());
  // The next system prompt reads neither the round's files nor the message
  // lists: it is built beside them and beside the next request's tools, and
  // beside the calls too when none of them changes anything it could read.
  const bool prompt_beside_calls = round_changes_nothing(answer.response.tool_calls);
  if (prompt_beside_calls) start_next_prompt();
  if (!answer.streamed_live)
    emit_thought(is_blank(answer.response.reasoning) ? answer.response.content : answer.response.reasoning);
  push(append_assistant_tool_calls_message(answer.response.content, answer.response.tool_calls));
  round_digests_.clear();
  round_skills_.clear();
  project_bound_notice_.reset();
  unsaved_notice_.reset();
  for (const ModelToolCall& call : answer.response.tool_calls) ZARVO_TRY_STATUS(run_tool_call(call, shown));
  if (std::optional<std::string> note = skill_activation_note(round_skills_)) push_user(*note);
  last_round_ = round_digests_;
  if (project_bound_notice_) push_user(*project_bound_notice_);
  if (unsaved_notice_) push_user(*unsaved_notice_);
  if (session_) {
    // The round's files are written while the next request is made ready.
    round_files_.start([this] {
      return write_session_transcript(state_, *session_, kProtocol, mode_, request_.settings.model, lists_.history,
                                      &bundle_text_, &transcript_mark_);
    });
  }
  if (!prompt_beside_calls) start_next_prompt();
  if (std::optional<std::string> notice = guard_repeated_tool_calls(guard_, round_digests_))
    record_loop_guard_finalization(state_, session_, *notice, round_digests_);
  had_tool_round_ = true;
  return ok_status();
}

std::string OpenAiTurn::auto_save(std::string reply) {
  if (!session_ || !requirements_.require_save || progress_.steps.manuscript_saved || is_blank(reply) ||
      reads_as_run_summary(reply))
    return reply;
  Result<std::optional<std::string>> project = session_authoring_project_path(state_, *session_);
  if (!project.ok() || !project.value()) return reply;
  Result<Json> saved =
      execute_tool_call(InteractiveToolContext{state_, mode_, session_, std::nullopt, request_.from_local_program},
                        "Write", Json{{"content", reply}, {"path", "manuscripts://current"}});
  if (!saved.ok()) {
    log_debug(state_,
              "[runtime][authoring][" + *session_ + "] auto-save failed: " + flatten_newlines(saved.error(), 240));
    if (reply.find("内容已生成但尚未保存") == std::string::npos)
      reply += "\n\n内容已生成但尚未保存（自动保存失败：" + flatten_newlines(saved.error(), 120) + "）。";
    return reply;
  }
  progress_.steps.manuscript_saved = true;
  progress_.saved_path = *project.value();
  progress_.saved_body = reply;
  return manuscript_saved_reply(*project.value(), reply);
}

Result<FinalStep> OpenAiTurn::final_answer(const RoundAnswer& answer, std::string& reply) {
  ZARVO_TRY_STATUS(round_files_.wait());
  reply = append_generated_media_sections(answer.response.content, media_.images, media_.videos);
  if (!answer.streamed_live && session_ && !is_blank(answer.response.reasoning))
    emit_thought(answer.response.reasoning);
  if (is_blank(reply))
    if (std::optional<std::string> note = tool_closing_note(last_round_)) reply = *note;
  reply = auto_save(std::move(reply));
  const std::vector<std::string> missing = pending_required_actions(requirements_, progress_.steps);
  if (!missing.empty()) {
    if (enforcement_count_ >= 2) {
      std::string joined;
      for (size_t i = 0; i < missing.size(); ++i) joined += (i ? "、" : "") + missing[i];
      update_chat_runtime_state(state_, session_, answer.response.content, "required tool execution was not completed");
      return Error{"interactive runtime ended before completing required execution steps: " + joined};
    }
    push_user(missing_actions_prompt(missing));
    ++enforcement_count_;
    return FinalStep::NextRound;
  }
  std::optional<std::string> project;
  if (session_) {
    Result<std::optional<std::string>> found = session_authoring_project_path(state_, *session_);
    if (found.ok()) project = found.value();
  }
  if (requirements_.require_save && progress_.steps.manuscript_saved) {
    std::optional<std::string> path = project ? project : progress_.saved_path;
    if (path) reply = manuscript_saved_reply(*path, progress_.saved_body.value_or(reply));
  }
  reply = append_manuscript_save_path(state_, session_, std::move(reply));
  if (session_ && any_requirement(requirements_)) (void)clear_session_task_hints_if_present(state_, *session_);
  // A wander answer that keeps the output contract stands on the pre-read
  // materials; any other answer before a file read is sent back once, and
  // stays in the history so the model sees what it is asked to correct.
  if (is_wander_ && !had_tool_round_ && !wander_corrected_ && round_ < request_.max_tool_rounds &&
      !meets_wander_output_contract(answer.response.content)) {
    wander_corrected_ = true;
    if (!is_blank(answer.response.content)) push(chat_message_value("assistant", answer.response.content));
    push_user(
        "你上一轮没有完成任何有效文件读取。现在必须先调用 resource 读取给定素材路径中的真实文件，再输出最终 JSON。禁止继续给出泛化标题或空泛方向。");
    return FinalStep::NextRound;
  }
  if (is_blank(reply)) {
    update_chat_runtime_state(state_, session_, reply, "empty final response");
    return Error{kEmptyFinalResponseError};
  }
  return FinalStep::Done;
}

Result<std::string> OpenAiTurn::finish(std::string reply) {
  lists_.history.push_back(Json{{"content", reply}, {"role", "assistant"}});
  if (session_)
    ZARVO_TRY_STATUS(write_session_transcript(state_, *session_, kProtocol, mode_, request_.settings.model,
                                              lists_.history, &bundle_text_, &transcript_mark_));
  update_chat_runtime_state(state_, session_, reply, std::nullopt);
  if (session_) {
    emit_runtime_checkpoint(state_, std::nullopt, session_, "chat.response_end", "chat response completed",
                            Json{{"content", reply}});
    emit_runtime_done(state_, session_, "completed", mode_, reply, "response_end");
  }
  return reply;
}

Result<std::string> OpenAiTurn::run() {
  // The transcript is read beside the turn's messages from the bundle and
  // the first request, so the first round's write finds it held.
  if (session_) round_files_.read_ahead([this] { read_session_transcript_ahead(state_.store_path, *session_); });
  if (session_) (void)begin_chat_runtime_entry(state_, *session_);
  ZARVO_TRY_ASSIGN(lists_,
                   prepare_turn_messages(state_, session_, request_.user_message, request_.attachments.value_or(Json()),
                                         kProtocol, request_.settings.model));
  set_up_requirements();
  if (any_requirement(requirements_)) push_user(requirement_prompt(requirements_));
  // The bundle text of the history so far is made, and its messages the
  // transcript holds found, while the first request is out, so the first
  // round's write turns only the round into text and looks for it alone.
  if (session_)
    round_files_.prepare([this] {
      hold_bundle_messages_text(lists_.history, bundle_text_);
      mark_transcript_history(state_.store_path, *session_, lists_.history, transcript_mark_);
    });
  while (true) {
    std::optional<std::string> notice = std::exchange(guard_.pending_notice, std::nullopt);
    const unsigned r = round_;
    if (!notice && r < request_.max_tool_rounds) round_ = r + 1;
    const unsigned shown = (r >= request_.max_tool_rounds && !notice) ? request_.max_tool_rounds : r + 1;
    ZARVO_TRY_ASSIGN(RoundAnswer answer, send_round(r, notice, shown));
    // A request that offered no tools because the budget is spent or the
    // model repeats itself ends the turn: calls it still makes are not run.
    const bool offered_tools = !notice && r < request_.max_tool_rounds;
    if (tool_calls_must_stop(offered_tools, answer.response.tool_calls.size())) {
      log_dropped_tool_calls(state_, label_, answer.response.tool_calls.size());
      answer.response.tool_calls.clear();
    }
    if (!answer.response.tool_calls.empty()) {
      ZARVO_TRY_STATUS(run_tool_round(answer, shown));
      continue;
    }
    std::string reply;
    ZARVO_TRY_ASSIGN(FinalStep step, final_answer(answer, reply));
    if (step == FinalStep::NextRound) continue;
    return finish(std::move(reply));
  }
}

}  // namespace

Result<std::string> run_openai_turn_with(const TurnLoopRequest& request, const OpenAiTurnHooks& hooks) {
  if (!request.app) return Error{"interactive runtime has no application state"};
  // Every round reads and writes the store; a state built without one cannot run a turn.
  if (!request.app->store) return Error{"interactive runtime has no application store"};
  OpenAiTurn turn(request, hooks);
  return turn.run();
}

Result<std::string> run_openai_turn(const TurnLoopRequest& request) { return run_openai_turn_with(request, {}); }

}  // namespace zarvo
