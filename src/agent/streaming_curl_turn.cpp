// The shared round structure of the curl-streamed turns.
#include "agent/streaming_curl_turn.h"

#include "agent/generated_media_of_result.h"
#include "agent/generated_media_sections.h"
#include "agent/llm_input_attachments.h"
#include "agent/pending_tool_calls.h"
#include "agent/provider_messages.h"
#include "agent/reply_texts.h"
#include "agent/round_files_write.h"
#include "agent/tool_result_fields.h"
#include "agent/tool_result_recorders.h"
#include "agent/turn_hard_stop.h"
#include "agent/turn_message_checks.h"
#include "agent/turn_messages.h"
#include "agent/turn_run_state.h"
#include "agent/turn_system_prompt.h"
#include "agent/turn_tools.h"
#include "agent_host/tool_executor.h"
#include "app_state/app_state.h"
#include "events/runtime_events.h"
#include "events/tool_call_guard.h"
#include "helpers/flatten_newlines.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "llm_transport/chat_runtime_entries.h"
#include "logging/host_log.h"
#include "session/session_attachment_paths.h"
#include "session/session_bundles.h"
#include "session/session_transcript_writing.h"
#include "tools/registry/tool_result_budget.h"

namespace zarvo {

namespace {

constexpr size_t kToolPreviewChars = 1200;

int64_t millis_since(int64_t start) {
  int64_t now = now_millis();
  return now > start ? now - start : 0;
}

// Everything one turn carries from round to round.
class CurlTurn {
 public:
  CurlTurn(const TurnLoopRequest& request, const CurlTurnProtocol& protocol)
      : state_(*request.app),
        protocol_(protocol),
        settings_(request.settings),
        runtime_mode_(request.runtime_mode),
        is_wander_(request.runtime_mode == "wander"),
        session_id_(turn_session_id(request)),
        label_(session_id_.value_or(runtime_mode_)),
        from_local_program_(request.from_local_program),
        pending_(state_, session_id_) {}

  Result<std::string> run(const TurnLoopRequest& request);

 private:
  std::string timing(const std::string& step, unsigned round) const {
    return "[timing][" + protocol_.timing_scope + "][" + label_ + "] turn-" + std::to_string(round) + "-" + step;
  }
  // With a session, a set cancel mark ends the turn.
  Status check_cancel();
  Result<CurlTurnResponse> send_round(const CurlTurnRound& round);
  Status run_tool_round(const CurlTurnResponse& response, unsigned round);
  Result<std::string> final_answer(const CurlTurnResponse& response);
  OptText event_session() const { return session_id_; }

  AppState& state_;
  const CurlTurnProtocol& protocol_;
  const ResolvedModelSettings& settings_;
  std::string runtime_mode_;
  bool is_wander_;
  std::optional<std::string> session_id_;
  std::string label_;
  bool from_local_program_;
  PendingToolCalls pending_;
  TurnMessages lists_;
  unsigned counter_ = 0;
  RepeatedToolCallGuardState guard_;
  std::vector<InteractiveToolOutcomeDigest> last_round_;
  std::vector<MediaItem> images_;
  std::vector<MediaItem> videos_;
  // The bundle text of the history's first messages, kept from write to
  // write of this turn (the history only grows).
  HeldBundleMessagesText bundle_text_;
  // What this turn's last transcript write left.
  TranscriptWriteMark transcript_mark_;
  // The last round's files being written; it reads the history list, so it
  // is declared after it and waited for before the list changes.
  RoundFilesWrite round_files_;
};

Status CurlTurn::check_cancel() {
  if (!session_id_ || !chat_runtime_status(state_, *session_id_)) return Status{};
  update_chat_runtime_state(state_, session_id_, "", std::string("cancelled"));
  return Error{kChatGenerationCancelled, ErrorKind::Cancelled};
}

Result<CurlTurnResponse> CurlTurn::send_round(const CurlTurnRound& round) {
  StreamingCurlRequest request = protocol_.request(round);
  ZARVO_TRY_ASSIGN(auto child, start_streaming_curl(state_, request));
  StreamedTextPieces pieces(state_, session_id_, runtime_mode_);
  std::unique_ptr<CurlTurnStream> stream = protocol_.stream(pieces);
  while (true) {
    // A read or parse failure returns here; dropping the child ends it.
    ZARVO_TRY_ASSIGN(auto event, next_sse_event(state_, *child));
    if (!event) {
      stream->end_of_output();
      break;
    }
    ZARVO_TRY_ASSIGN(bool stop, stream->take_event(*event));
    if (stop) break;
  }
  ZARVO_TRY_STATUS(finish_streaming_curl(state_, *child));
  return stream->response(streaming_curl_error_output(*child));
}

Status CurlTurn::run_tool_round(const CurlTurnResponse& response, unsigned round) {
  ZARVO_TRY_STATUS(round_files_.wait());
  if (!is_blank(response.text)) {
    emit_runtime_text_delta(state_, session_id_.value_or(""), "thought", response.text);
    if (session_id_)
      emit_runtime_checkpoint(state_, std::nullopt, session_id_, "chat.thought_end", "thought stream completed",
                              std::nullopt);
  }
  push_message_to_both(lists_.context, lists_.history,
                       append_assistant_tool_calls_message(response.text, response.calls));
  AttachmentSearchFolders readable = attachment_search_folders(state_);
  std::vector<InteractiveToolOutcomeDigest> digests;
  std::vector<ActivatedSkillNote> activated;
  for (const ModelToolCall& call : response.calls) {
    ZARVO_TRY_STATUS(check_cancel());
    pending_.add(call.id, call.name);
    round_files_.note_call(call.name, call.arguments);
    emit_runtime_tool_start(state_, event_session(), call.id, call.name, call.arguments,
                            tool_call_trace_label(call.name, call.arguments));
    int64_t started = now_millis();
    InteractiveToolContext ctx{state_, runtime_mode_, session_id_, call.id, from_local_program_};
    Result<Json> result = execute_tool_call(ctx, call.name, call.arguments);
    if (!result.ok()) {
      const std::string& error = result.error();
      emit_runtime_tool_end(state_, event_session(), call.id, call.name, false, error);
      pending_.remove(call.id);
      push_message_to_both(lists_.context, lists_.history,
                           append_tool_result_message(call.id, call.name, error, false));
      digests.push_back(build_tool_outcome_digest(call.name, call.arguments, error, false));
    } else {
      const Json& value = *result;
      std::vector<ActivatedSkill> skills = workflow_skill_activation(call.name, value);
      GeneratedMedia media = generated_media_of_tool_result(call.name, call.arguments, value);
      images_.insert(images_.end(), media.images.begin(), media.images.end());
      videos_.insert(videos_.end(), media.videos.begin(), media.videos.end());
      std::string full_text = json_pretty_text(value);
      BudgetedToolResult cut = fit_tool_result_to_budget(runtime_mode_, call.name, value);
      std::string preview = flatten_newlines(cut.text, kToolPreviewChars);
      emit_runtime_tool_update(state_, event_session(), call.id, call.name, preview);
      emit_runtime_tool_end(state_, event_session(), call.id, call.name, true, cut.text);
      pending_.remove(call.id);
      if (session_id_)
        (void)append_session_tool_result(state_, preview, *session_id_, call.id, call.name, cut.text, full_text,
                                         cut.truncated, value);
      push_message_to_both(lists_.context, lists_.history,
                           append_tool_result_message(call.id, call.name, cut.text, true));
      collect_llm_input_attachments(lists_.context, lists_.history, value, protocol_.word, settings_.model, readable);
      for (const ActivatedSkill& skill : skills) {
        emit_runtime_checkpoint(state_, std::nullopt, event_session(), "chat.skill_activated", "skill activated",
                                Json{{"name", skill.name},
                                     {"description", skill.description ? Json(*skill.description) : Json(nullptr)}});
        activated.push_back(ActivatedSkillNote{skill.name, skill.persisted_to_session});
      }
      digests.push_back(build_tool_outcome_digest(call.name, call.arguments, cut.text, true));
    }
    log_debug(state_, timing("tool-" + call.name, round) + " elapsed=" + std::to_string(millis_since(started)) + "ms");
    ZARVO_TRY_STATUS(check_cancel());
  }
  ZARVO_TRY_STATUS(check_cancel());
  if (std::optional<std::string> note = skill_activation_note(activated))
    push_message_to_both(lists_.context, lists_.history, chat_message_value("user", *note));
  last_round_ = digests;
  // The round's files are written while the next request is made ready.
  if (session_id_)
    round_files_.start([this] {
      return write_session_transcript(state_, *session_id_, protocol_.word, runtime_mode_, settings_.model,
                                      lists_.history, &bundle_text_, &transcript_mark_);
    });
  if (std::optional<std::string> notice = guard_repeated_tool_calls(guard_, digests))
    record_loop_guard_finalization(state_, session_id_, *notice, digests);
  return Status{};
}

Result<std::string> CurlTurn::final_answer(const CurlTurnResponse& response) {
  ZARVO_TRY_STATUS(round_files_.wait());
  std::string reply = append_generated_media_sections(response.text, images_, videos_);
  if (is_blank(reply)) {
    if (std::optional<std::string> note = tool_closing_note(last_round_)) reply = *note;
  }
  reply = append_manuscript_save_path(state_, session_id_, std::move(reply));
  if (is_blank(reply)) {
    update_chat_runtime_state(state_, session_id_, response.text, std::string("empty final response"));
    return Error{kEmptyFinalResponseError};
  }
  lists_.history.push_back(Json{{"role", "assistant"}, {"content", reply}});
  if (session_id_)
    ZARVO_TRY_STATUS(write_session_transcript(state_, *session_id_, protocol_.word, runtime_mode_, settings_.model,
                                              lists_.history, &bundle_text_, &transcript_mark_));
  update_chat_runtime_state(state_, session_id_, reply, std::nullopt);
  if (session_id_) {
    emit_runtime_checkpoint(state_, std::nullopt, session_id_, "chat.response_end", "chat response completed",
                            Json{{"content", reply}});
    emit_runtime_done(state_, session_id_, "completed", runtime_mode_, reply, std::string("response_end"));
  }
  return reply;
}

Result<std::string> CurlTurn::run(const TurnLoopRequest& request) {
  // The transcript is read beside the turn's messages from the bundle and
  // the first request, so the first round's write finds it held.
  if (session_id_) round_files_.read_ahead([this] { read_session_transcript_ahead(state_.store_path, *session_id_); });
  if (session_id_) (void)begin_chat_runtime_entry(state_, *session_id_);
  ZARVO_TRY_ASSIGN(lists_,
                   prepare_turn_messages(state_, session_id_, request.user_message,
                                         request.attachments.value_or(Json(nullptr)), protocol_.word, settings_.model));
  // The bundle text of the history so far is made, and its messages the
  // transcript holds found, while the first request is out, so the first
  // round's write turns only the round into text and looks for it alone.
  if (session_id_)
    round_files_.prepare([this] {
      hold_bundle_messages_text(lists_.history, bundle_text_);
      mark_transcript_history(state_.store_path, *session_id_, lists_.history, transcript_mark_);
    });
  while (true) {
    std::optional<std::string> notice = std::exchange(guard_.pending_notice, std::nullopt);
    bool budget_spent = counter_ >= request.max_tool_rounds;
    if (!notice && !budget_spent) ++counter_;
    unsigned round = counter_ + (notice ? 1 : 0);
    if (session_id_) {
      emit_runtime_stream_start(state_, session_id_, "thinking", runtime_mode_);
      ZARVO_TRY_STATUS(check_cancel());
    }
    int64_t started = now_millis();
    log_debug(state_, timing("request", round) + " elapsed=0ms");

    std::vector<Json> tools;
    bool offers_tools = false;
    if (notice || budget_spent) ZARVO_TRY_STATUS(round_files_.wait());
    if (notice) {
      push_message_to_both(lists_.context, lists_.history, chat_message_value("user", *notice));
    } else if (budget_spent) {
      push_message_to_both(lists_.context, lists_.history, chat_message_value("user", kToolRoundBudgetNotice));
    } else {
      offers_tools = true;
      Json collected = collect_turn_tools(state_, runtime_mode_, session_id_);
      if (collected.is_array()) tools.assign(collected.begin(), collected.end());
    }
    std::string system_prompt = build_turn_system_prompt(state_, session_id_, runtime_mode_);
    if (std::optional<std::string> invalid = validate_turn_messages(lists_.context)) return Error{*invalid};

    CurlTurnRound turn_round{lists_.context, std::move(system_prompt), std::move(tools), is_wander_ && counter_ == 1};
    ZARVO_TRY_STATUS(round_files_.before_request());
    ZARVO_TRY_ASSIGN(CurlTurnResponse response, send_round(turn_round));
    log_debug(state_, timing("response", round) + " elapsed=" + std::to_string(millis_since(started)) + "ms");

    // A request that offered no tools ends the turn whatever the model
    // answers, so neither the budget nor the guard can be outlasted.
    if (tool_calls_must_stop(offers_tools, response.calls.size())) {
      log_dropped_tool_calls(state_, label_, response.calls.size());
      response.calls.clear();
    }
    if (response.calls.empty()) return final_answer(response);
    ZARVO_TRY_STATUS(run_tool_round(response, round));
  }
}

}  // namespace

StreamedTextPieces::StreamedTextPieces(const AppState& state, std::optional<std::string> session_id,
                                       std::string runtime_mode)
    : state_(state), session_id_(std::move(session_id)), runtime_mode_(std::move(runtime_mode)) {}

void StreamedTextPieces::add(const std::string& piece, bool tool_call_seen) {
  if (piece.empty()) return;
  bool first = text_.empty();
  text_ += piece;
  if (!session_id_) return;
  if (tool_call_seen) {
    (void)stream_chat_runtime_partial(state_, *session_id_, piece, first);
    return;
  }
  stream_chat_runtime_shown(state_, *session_id_, piece, first, [&] {
    emit_runtime_checkpoint(state_, std::nullopt, session_id_, "chat.thought_end", "thought stream completed",
                            std::nullopt);
    if (!started_) {
      started_ = true;
      emit_runtime_stream_start(state_, session_id_, "responding", runtime_mode_);
    }
    emit_runtime_text_delta(state_, session_id_, "response", piece);
  });
}

std::optional<std::string> turn_session_id(const TurnLoopRequest& request) {
  if (request.session_id.empty()) return std::nullopt;
  return request.session_id;
}

Result<std::string> run_streaming_curl_turn(const TurnLoopRequest& request, const CurlTurnProtocol& protocol) {
  if (!request.app) return Error{"application state not available"};
  // Every round reads and writes the store; a state built without one cannot run a turn.
  if (!request.app->store) return Error{"interactive runtime has no application store"};
  CurlTurn turn(request, protocol);
  return turn.run(request);
}

}  // namespace zarvo
