// The wander channels.
#include "commands/chat_sessions_wander/wander_channels.h"

#include <algorithm>

#include "agent/runtime_warmup.h"
#include "app_state/workspace.h"
#include "chat/chat_generation.h"
#include "commands/chat_sessions_wander/wander_store_ops.h"
#include "core/error_output.h"
#include "events/event_sink.h"
#include "file_refs/document_source_seal.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "knowledge_index/schema.h"
#include "logging/host_log.h"
#include "wander/wander_bundle.h"
#include "wander/wander_checks.h"
#include "wander/wander_index_status.h"
#include "wander/wander_picks.h"
#include "wander/wander_reply.h"

namespace zarvo {

namespace {

// The catalog of the run's workspace, opened once for all its cards.
std::unique_ptr<WanderIndexReader> open_index_reader(AppState& state) {
  if (Status ensured = ensure_knowledge_catalog(state); !ensured.ok()) {
    write_error_line("[wander] knowledge index unavailable, continuing without visual excerpts: " + ensured.error());
    return std::make_unique<WanderIndexReader>(std::filesystem::path());
  }
  auto root = knowledge_index_root(state);
  return std::make_unique<WanderIndexReader>(root.ok() ? *root / kKnowledgeCatalogFileName : std::filesystem::path());
}

Result<std::vector<Json>> annotated(WanderIndexReader& reader, std::vector<Json> cards) {
  for (Json& card : cards) {
    ZARVO_TRY_ASSIGN(card, reader.annotate(std::move(card)));
  }
  return cards;
}

struct Progress {
  std::string request_id;
  std::string session_id;
  void emit(const char* phase, int step, const char* title, const char* status, const std::string& detail) const {
    emit_event("wander:progress", Json{{"requestId", request_id},
                                       {"sessionId", session_id},
                                       {"phase", phase},
                                       {"stepIndex", step},
                                       {"totalSteps", 3},
                                       {"title", title},
                                       {"status", status},
                                       {"detail", detail}});
  }
};

// The folders a material is pre-read from: the registered sources' folders
// the app registered (or that lie in the workspace), and the workspace.
std::vector<std::string> allowed_roots(AppState& state) {
  std::vector<std::string> roots;
  for (const std::filesystem::path& folder : admitted_document_source_folders(state)) roots.push_back(folder.string());
  if (auto root = workspace_root(state); root.ok()) roots.push_back(root->string());
  return roots;
}

// The request's id names the run's session and the cards' titles go into
// its history: each past its bound is refused before the run starts.
Status brainstorm_bounds(const std::vector<Json>& given, const Json& options) {
  ZARVO_TRY_STATUS(check_text_bound(json_text_view(options, "requestId"), "请求ID"));
  for (const Json& card : given) ZARVO_TRY_STATUS(check_text_bound(json_text_view(card, "title"), "素材标题"));
  return {};
}

Json too_few() {
  return Json{{"error", kWanderTooFewItems}, {"result", nullptr}, {"historyId", nullptr}, {"items", Json::array()}};
}

// The brainstorm a run asked for, as its session shows it in place of the
// prompt: the notes it drew, by title.
std::string brainstorm_display(const std::vector<Json>& items) {
  std::string text = "漫步：从这 " + std::to_string(items.size()) + " 条素材生成选题";
  for (size_t i = 0; i < items.size(); ++i) {
    const Json* title = items[i].is_object() ? find_member(items[i], "title") : nullptr;
    std::string named = title && title->is_string() ? trim_text(title->get<std::string>()) : "";
    text += "\n" + std::to_string(i + 1) + ". " + (named.empty() ? "未命名素材" : named);
  }
  return text;
}

}  // namespace

Result<Json> wander_get_random(AppState& state, const Json&) {
  // The pick reads only the cards' ids, so only the three drawn are built
  // and looked up in the index.
  size_t candidates = 0;
  ZARVO_TRY_ASSIGN(WanderRandomInputs inputs, store_wander_random_pick(state, candidates));
  if (candidates < 3) return Json::array();
  auto reader = open_index_reader(state);
  ZARVO_TRY_ASSIGN(auto cards, annotated(*reader, std::move(inputs.candidates)));
  return Json(cards);
}

Result<Json> wander_brainstorm(AppState& state, const Json& payload) {
  unsigned __int128 t0 = now_millis_u128();
  auto [given, options] = read_wander_request(payload);
  ZARVO_TRY_STATUS(brainstorm_bounds(given, options));
  std::string request_id = first_payload_text(options, {"requestId"}).value_or(timestamped_id("wander-request"));
  auto timing = [&](const char* stage, unsigned __int128 start, const std::string& detail) {
    log_timing(state, "wander", request_id, stage, start, detail.empty() ? std::nullopt : std::optional(detail));
  };
  timing("request-received", t0, "inputItems=" + std::to_string(given.size()));

  size_t candidates = 0;
  ZARVO_TRY_ASSIGN(WanderRandomInputs inputs, store_wander_random_pick(state, candidates));
  auto reader = open_index_reader(state);
  std::vector<Json> items;
  if (!given.empty()) {
    ZARVO_TRY_ASSIGN(items, annotated(*reader, std::move(given)));
  } else {
    ZARVO_TRY_ASSIGN(items, annotated(*reader, std::move(inputs.candidates)));
  }
  if (items.size() < 3) return too_few();

  unsigned __int128 warm_start = now_millis_u128();
  ZARVO_TRY_ASSIGN(RuntimeWarmEntry warmed, warm_runtime_entry(state, "wander"));
  timing("load-settings", warm_start, "warmedAt=" + std::to_string(warmed.warmed_at));
  bool multi = options.is_object() && options.value("multiChoice", Json()) == Json(true);

  Progress progress{request_id, "session_wander_" + path_to_slug(request_id)};
  progress.emit("collect", 1, "选择随机素材", "completed", "已装载 " + std::to_string(items.size()) + " 条随机素材。");
  unsigned __int128 s3 = now_millis_u128();
  progress.emit("context", 2, "构建上下文", "running", "正在预读本轮素材...");
  timing("material-context-ready", s3, "inputItems=" + std::to_string(items.size()));
  std::string material = wander_items_text(items);
  std::vector<std::filesystem::path> roots;
  for (const auto& r : allowed_roots(state)) roots.emplace_back(r);
  std::string bundle = build_wander_material_bundle(items, roots);
  std::string references = build_wander_material_references(items);
  progress.emit("context", 2, "构建上下文", "completed", "本轮素材与宿主预读摘录已准备完成。");
  std::string prompt = wander_reply_template(material, bundle, references, multi);
  timing("prompt-ready", s3, "promptChars=" + std::to_string(text_char_count(prompt)));

  unsigned __int128 session_start = now_millis_u128();
  ZARVO_TRY_STATUS(prepare_wander_session(state, progress.session_id, request_id, material, bundle));
  timing("session-ready", session_start, "sessionId=" + progress.session_id);

  progress.emit("generate", 3, "生成选题", "running", "正在启动漫步 Agent，并基于已读取的关键素材生成最终选题。");
  unsigned __int128 s8 = now_millis_u128();
  if (!warmed.model_config) return Error{kWanderModelConfigMissing};
  ChatGenerationRequest request(WorkOrigin::of_this_thread());
  request.message = prompt;
  request.label = "Wander 漫步";
  request.session_id = progress.session_id;
  request.summary = "Wander brainstorm completed";
  request.title = "Wander Deep Think";
  request.model_config = warmed.model_config;
  request.persist_user_message = true;
  request.persist_turn = false;
  request.kind = ChatGenerationKind::WanderBrainstorm;
  auto generated = run_chat_generation(&state, state, request);
  if (!generated.ok()) {
    log_debug(state, "[runtime][wander][" + progress.session_id + "] wander-runtime-failed | " + generated.error());
    return Error{generated.error()};
  }
  log_debug(state, "[runtime][wander][" + progress.session_id + "] single-pass-succeeded");
  const std::string& reply_text = generated->response;
  timing("execution-finished", s8, "responseChars=" + std::to_string(text_char_count(reply_text)));

  unsigned __int128 parse_start = now_millis_u128();
  Json extracted = extract_wander_json(reply_text).value_or(Json{{"content_direction", reply_text}});
  Json reply = parse_wander_reply(std::move(extracted), multi);
  timing("result-parsed", parse_start, "");
  std::string result = json_compact_text(reply);
  Json items_json(items);

  Json issues = collect_wander_issues(reply, multi);
  if (!issues.empty()) {
    std::string feedback = wander_feedback(issues);
    ZARVO_TRY_STATUS(record_wander_validation_failure(state, progress.session_id, feedback, issues, reply, result,
                                                      prompt, brainstorm_display(items)));
    progress.emit("complete", 3, "校验候选", "error", feedback);
    return Json{{"error", feedback},
                {"result", result},
                {"items", items_json},
                {"validationIssues", issues},
                {"historyId", nullptr}};
  }
  ZARVO_TRY_ASSIGN(std::string history_id, next_wander_history_id(state));
  unsigned __int128 save_start = now_millis_u128();
  ZARVO_TRY_STATUS(
      record_wander_brainstorm(state, WanderBrainstormRecord{progress.session_id, prompt, brainstorm_display(items),
                                                             reply_text, result, history_id, items_json}));
  timing("history-saved", save_start, "historyId=" + history_id);
  progress.emit("complete", 3, "保存结果", "completed", "漫步完成，结果已写入历史记录。");
  timing("request-complete", t0, "sessionId=" + progress.session_id);
  return Json{{"result", result}, {"historyId", history_id}, {"items", items_json}};
}

Result<Json> wander_list_history(AppState& state, const Json&) { return store_list_wander_history(state); }

Result<Json> wander_delete_history(AppState& state, const Json& payload) {
  std::string id = payload.is_string() ? trim_text(payload.get<std::string>()) : "";
  return store_delete_wander_history(state, id);
}

Result<Json> wander_get_guided_items(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(WanderRandomInputs inputs, store_wander_random_inputs(state));
  auto reader = open_index_reader(state);
  std::optional<Json> anchor;
  if (payload.is_object() && payload.contains("anchorItem") && payload.at("anchorItem").is_object()) {
    ZARVO_TRY_ASSIGN(Json annotated_anchor, reader->annotate(payload.at("anchorItem")));
    anchor = std::move(annotated_anchor);
  }
  ZARVO_TRY_ASSIGN(auto cards, annotated(*reader, std::move(inputs.candidates)));
  std::string topic = first_payload_text(payload, {"topic"}).value_or("");
  std::string seed_text = first_payload_text(payload, {"seedText"}).value_or("");
  size_t target = 3;
  if (const Json* count = payload.is_object() ? find_member(payload, "targetCount") : nullptr;
      count && count->is_number_integer() && (count->is_number_unsigned() || count->get<int64_t>() >= 0))
    target = static_cast<size_t>(std::clamp<uint64_t>(count->get<uint64_t>(), 1, 6));
  std::string anchor_id = anchor ? wander_card_id(*anchor) : "";

  std::vector<std::string> texts = {topic, seed_text};
  if (anchor) {
    texts.push_back(anchor->value("title", Json("")).is_string() ? anchor->value("title", "") : "");
    std::string content = anchor->value("content", Json("")).is_string() ? anchor->value("content", "") : "";
    texts.push_back(std::string(text_char_prefix(content, 400)));
  }
  std::vector<std::string> query_parts;
  for (const auto& t : texts)
    if (!is_blank(t)) query_parts.push_back(trim_text(t));
  std::string query = join_texts(query_parts, " ");
  std::vector<std::string> terms = guided_search_terms(texts);

  std::vector<WeightedCard> scored;
  std::vector<Json> scored_cards;
  for (auto& card : cards) {
    std::string id = wander_card_id(card);
    if (id.empty() || (!anchor_id.empty() && id == anchor_id) || inputs.recent.count(id)) continue;
    double score = wander_item_relevance(card, terms, query);
    scored_cards.push_back(card);
    scored.push_back({std::move(card), score});
  }
  double threshold = anchor_id.empty() ? 4.0 : 0.75;
  std::vector<WeightedCard> matches;
  for (const auto& c : scored)
    if (c.weight >= threshold) matches.push_back(c);
  size_t wanted = anchor ? (target > 0 ? target - 1 : 0) : target;
  std::vector<Json> picks =
      pick_weighted_wander_items(matches, wanted, wander_pick_seed(scored_cards, scored_cards.size()));
  if (picks.size() < wanted) {
    std::set<std::string> taken;
    for (const auto& p : picks) taken.insert(wander_card_id(p));
    std::vector<WeightedCard> rest;
    std::vector<Json> rest_cards;
    for (const auto& c : scored)
      if (!taken.count(wander_card_id(c.card))) {
        rest.push_back(c);
        rest_cards.push_back(c.card);
      }
    for (auto& p :
         pick_weighted_wander_items(rest, wanted - picks.size(), wander_pick_seed(rest_cards, rest_cards.size())))
      picks.push_back(std::move(p));
  }
  Json items = Json::array();
  if (anchor) items.push_back(*anchor);
  for (auto& p : picks) items.push_back(std::move(p));
  Json warning =
      items.size() < target
          ? Json("只找到 " + std::to_string(items.size()) + " 条方向相关素材，请换一个主题或选择信息更完整的锚点笔记。")
          : Json();
  return Json{{"items", items}, {"warning", warning}, {"query", query}, {"candidateCount", scored.size()}};
}

}  // namespace zarvo
