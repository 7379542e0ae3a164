// The live wander forms.
#include "bin/zarvo_runtime_probe/live_wander.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "bin/zarvo_runtime_probe/live_home.h"

namespace probe {

namespace {

// The notes the wander scenarios capture through the app's own note import,
// the first the card the scripted model reads.
constexpr const char* kWanderPrimaryTitle = "我用AI把Acquired播客做成了一本纸质书";
constexpr const char* kWanderNotes[][2] = {
    {kWanderPrimaryTitle, "把播客逐字稿排版印成一本书，听众愿意为纸张付费。"},
    {"评论区都在问怎么做", "评论区最多的问题：排版工具是什么，印一本要多少钱。"},
    {"播客听完就忘", "一期两小时的播客，第二天只记得一句话。"},
};
constexpr const char* kWanderIdea =
    R"({"content_direction":"把播客印成书：给听完就忘的人一份纸质记忆",)"
    R"("thinking_process":["母版选择：播客做成纸质书","细节灵感：评论区问成本","收敛判断：听完就忘的痛点"],)"
    R"("topic":{"title":"别做摘要了，把播客印成书","connections":[1,2,3]},)"
    R"("direction_frame":{"target_reader":"爱听播客的人","core_tension":"听得多记得少",)"
    R"("angle":"纸质书","material_entry":"一条评论"}})";
constexpr const char* kWanderPrimaryRead =
    R"({"path":"knowledge://redbook/knowledge-我用AI把Acquired播客做成了一本纸质书/content.md"})";

std::vector<std::string> wander_note_ids(LiveRun& run, std::vector<std::string>& problems) {
  std::vector<std::string> ids;
  for (const auto& [title, text] : kWanderNotes) {
    Result<Json> saved =
        run.call("knowledge:ingest-entry", {{"kind", "text-note"}, {"content", {{"title", title}, {"text", text}}}});
    if (!saved) {
      problems.push_back("knowledge:ingest-entry: " + saved.error());
      continue;
    }
    if (saved->value("success", false) != true || text_of(*saved, "entryId").empty())
      problems.push_back("knowledge:ingest-entry answered " + saved->dump());
    else ids.push_back(text_of(*saved, "entryId"));
  }
  return ids;
}

std::string card_id(const Json& card) { return text_of(card, "id"); }

// What one wander run left behind: the drawn cards, the brainstorm's answer,
// its session as the app stored it and the history that lists it.
struct WanderSeen {
  std::vector<std::string> note_ids;
  Json cards = Json::array();
  std::string request_id;
  std::string session_id;
  Result<Json> brainstorm = fail("not run");
  Json session;  // the session record, when the app lists it
  std::vector<std::pair<std::string, std::string>> messages;
  Json history_entry;  // the history row of the brainstorm's id
  std::vector<std::string> problems;
};

Json find_by_id(const Result<Json>& list, const std::string& id) {
  if (list && list->is_array())
    for (const Json& row : *list)
      if (text_of(row, "id") == id) return row;
  return Json();
}

WanderSeen run_wander(LiveRun& run, const std::string& request_id) {
  WanderSeen seen;
  seen.request_id = request_id;
  seen.note_ids = wander_note_ids(run, seen.problems);
  Result<Json> drawn = run.call("wander:get-random", Json::object());
  if (!drawn) seen.problems.push_back("wander:get-random: " + drawn.error());
  else if (drawn->is_array()) seen.cards = *drawn;
  if (seen.cards.size() != 3)
    seen.problems.push_back("wander:get-random drew " + std::to_string(seen.cards.size()) + " cards");
  seen.brainstorm = run.call("wander:brainstorm", {{"items", seen.cards}, {"options", {{"requestId", request_id}}}});
  if (!seen.brainstorm) {
    seen.problems.push_back("wander:brainstorm: " + seen.brainstorm.error());
    return seen;
  }
  if (!text_of(*seen.brainstorm, "error").empty())
    seen.problems.push_back("wander:brainstorm: " + text_of(*seen.brainstorm, "error"));
  // The run's session is "session_wander_" and its request id (a file-name slug of it).
  seen.session_id = "session_wander_" + request_id;
  Result<Json> sessions = run.call("chat:get-sessions", Json::object());
  seen.session = find_by_id(sessions, seen.session_id);
  if (seen.session.is_null()) seen.problems.push_back("chat:get-sessions lists no " + seen.session_id);
  Result<Json> messages = run.call("chat:get-messages", seen.session_id);
  if (messages && messages->is_array())
    for (const Json& m : *messages) seen.messages.emplace_back(text_of(m, "role"), text_of(m, "content"));
  else seen.problems.push_back("chat:get-messages: " + (messages ? messages->dump() : messages.error()));
  Result<Json> history = run.call("wander:list-history", Json::object());
  seen.history_entry = find_by_id(history, text_of(*seen.brainstorm, "historyId"));
  if (seen.history_entry.is_null())
    seen.problems.push_back("wander:list-history lists no " + text_of(*seen.brainstorm, "historyId"));
  return seen;
}

// The skills the app activated for a session, from its stored metadata.
std::vector<std::string> active_skills(const Json& session) {
  std::vector<std::string> out;
  if (!session.is_object() || !session.contains("metadata") || !session.at("metadata").is_object()) return out;
  const Json& metadata = session.at("metadata");
  for (const char* key : {"activeSkills", "requiredSkill"}) {
    if (!metadata.contains(key) || !metadata.at(key).is_array()) continue;
    for (const Json& skill : metadata.at(key)) {
      std::string name = skill.is_string() ? skill.get<std::string>() : text_of(skill, "name");
      if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  }
  return out;
}

std::string problems_text(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += (out.empty() ? "" : "; ") + p;
  return out;
}

}  // namespace

Result<LiveOutcome> live_wander_loop(LiveRun& run, const RunScenarioOptions&) {
  WanderSeen seen = run_wander(run, "probe-wander-loop");
  std::vector<SeenToolCall> calls = answered_tool_calls(run.model->requests());
  // The skills the app activated in the run's session, as it stored them.
  std::vector<std::string> skills = active_skills(seen.session);
  Json answer = seen.brainstorm ? *seen.brainstorm : Json::object();
  Json items = answer.value("items", Json::array());
  std::string result = text_of(answer, "result");
  bool completed = !result.empty() && !text_of(answer, "historyId").empty();

  LiveOutcome out;
  std::vector<ProbeEvent>& events = out.outcome.events;
  if (!seen.session.is_null()) events.push_back(event("wander/session_created", {{"sessionId", seen.session_id}}));
  for (const auto& [role, content] : seen.messages)
    if (role == "user")
      events.push_back(
          event("wander/user_message",
                {{"chars", content.size()}, {"text", utf8_prefix(content.substr(0, content.find('\n')), 200)}}));
  for (const std::string& skill : skills) events.push_back(event("wander/skill_selected", {{"skill", skill}}));
  bool tools_answered = !calls.empty(), primary_read = false;
  for (const SeenToolCall& call : calls) {
    bool answered = tool_succeeded(call.result);
    primary_read = primary_read || (call.name == "Read" && call.result.find(kWanderNotes[0][1]) != std::string::npos);
    tools_answered = tools_answered && answered;
    events.push_back(event("tool/call_started", {{"arguments", call.arguments}, {"tool", call.name}}));
    events.push_back(
        event("tool/call_completed",
              {{"resultChars", call.result.size()}, {"status", answered ? "success" : "failed"}, {"tool", call.name}}));
    out.outcome.tool_calls.push_back({call.name, answered ? "success" : "failed", call.arguments,
                                      answered ? utf8_prefix(call.result, 160) : "no result"});
  }
  if (!items.empty())
    events.push_back(
        event("wander/material_cards_rendered", {{"count", items.size()}, {"primary", text_of(items[0], "title")}}));
  events.push_back(event("turn/completed", {{"status", completed ? "completed" : "failed"}}));

  // The cards the brainstorm answered with are the ones drawn, and the
  // history keeps them; the drawn cards are the captured notes.
  std::vector<std::string> drawn, answered, kept;
  for (const Json& card : seen.cards) drawn.push_back(card_id(card));
  for (const Json& card : items) answered.push_back(card_id(card));
  Result<Json> kept_items = parse_json_text(text_of(seen.history_entry, "items"));
  if (kept_items && kept_items->is_array())
    for (const Json& card : *kept_items) kept.push_back(card_id(card));
  std::vector<std::string> sorted_drawn = drawn, sorted_notes = seen.note_ids;
  std::sort(sorted_drawn.begin(), sorted_drawn.end());
  std::sort(sorted_notes.begin(), sorted_notes.end());
  bool cards_kept = drawn.size() == 3 && sorted_drawn == sorted_notes && answered == drawn && kept == drawn;
  // The idea is the scripted model's, parsed into its fields, and the history
  // lists the same result.
  Result<Json> idea = parse_json_text(result);
  bool summary = completed && idea && idea->is_object() &&
                 idea->value("content_direction", Json()) == "把播客印成书：给听完就忘的人一份纸质记忆" &&
                 text_of(seen.history_entry, "result") == result &&
                 holds_message(seen.messages, "assistant", "把播客印成书");
  std::string problems = problems_text(seen.problems);
  out.outcome.assertions = {
      source_assertion("wander_command_exists", run.roots.desktop_root, "src/commands/chat_sessions_wander"),
      source_assertion("skills_catalog_exists", run.roots.desktop_root, "src/skills/catalog"),
      source_assertion("retrieval_surface_exists", run.roots.desktop_root, "src/knowledge_index"),
      assertion("material_cards_preserved", cards_kept && tools_answered && primary_read,
                "drawn=" + Json(drawn).dump() + ", answered=" + Json(answered).dump() +
                    ", history=" + Json(kept).dump() + ", tool results=" + std::to_string(calls.size()) +
                    (primary_read ? ", the primary note read" : ", the primary note not read") +
                    (problems.empty() ? "" : "; " + problems)),
      assertion("final_output_is_summary", summary,
                completed ? "historyId=" + text_of(answer, "historyId") + ", result=" + utf8_prefix(result, 120)
                          : (problems.empty() ? answer.dump() : problems)),
  };
  out.outcome.final_message = completed ? "漫步已完成灵感归纳：返回 " + std::to_string(items.size()) +
                                              " 条参考素材卡片和 1 个可继续创作的方向。"
                                        : "漫步没有完成：" + (problems.empty() ? answer.dump() : problems);
  out.outcome.final_message_kind = "summary";
  out.outcome.prompt_review_notes = {
      "Wander loop should keep material cards as structured metadata, not plain text only."};
  return out;
}

namespace {

// The hand-over from a wander idea to an authoring session: the window makes
// the article's folder project and a fresh session bound to it, and the
// scripted model writes the manuscript into the current project.
constexpr const char* kCreationTitle = "把数字变成纸张";
constexpr const char* kCreationMessage = "基于漫步灵感开始创作：别做摘要了，把播客印成书";
constexpr const char* kCreationContent =
    "# 把数字变成纸张\n\n这是一份 probe 生成的稿件正文，用于验证写入 artifact 和最终总结合同。\n";
constexpr const char* kCreationSummary = "已保存稿件工程「把数字变成纸张」，正文已写入 content.md。";

std::string creation_write_arguments() {
  return Json{{"path", "manuscripts://current"}, {"content", kCreationContent}}.dump();
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The person's brand space, made at the window before the app started
// (the home holds it): the app lists it as the active space, and lists its
// writing-style skill.
bool brand_space_in_use(LiveRun& run, std::vector<std::string>& problems) {
  Result<Json> spaces = run.call("spaces:list", Json::object());
  if (!spaces || !spaces->is_object() || text_of(*spaces, "activeSpaceId") != kProbeBrandSpaceId)
    problems.push_back("spaces:list names no active " + std::string(kProbeBrandSpaceId) + ": " +
                       (spaces ? spaces->dump() : spaces.error()));
  Result<Json> skills = run.call("skills:list", Json::object());
  if (skills && skills->is_array())
    for (const Json& skill : *skills)
      if (text_of(skill, "name") == "writing-style") return true;
  problems.push_back("skills:list names no writing-style skill in the brand space");
  return false;
}

}  // namespace

Result<LiveOutcome> live_wander_to_creation(LiveRun& run, const RunScenarioOptions&) {
  std::vector<std::string> early;
  bool writing_skill_listed = brand_space_in_use(run, early);
  WanderSeen seen = run_wander(run, "probe-wander-create");
  std::vector<std::string>& problems = seen.problems;
  problems.insert(problems.begin(), early.begin(), early.end());
  size_t wander_requests = run.model->requests().size();
  std::vector<SeenToolCall> wander_calls = answered_tool_calls(run.model->requests());
  Json answer = seen.brainstorm ? *seen.brainstorm : Json::object();
  Json card;
  for (const Json& item : answer.value("items", Json::array()))
    if (text_of(item, "title") == kWanderPrimaryTitle) card = item;
  if (card.is_null()) problems.push_back("the brainstorm's cards hold no " + std::string(kWanderPrimaryTitle));
  Json ref = card.is_object() ? card.value("materialRef", Json::object()) : Json::object();
  Json material = {{"id", card_id(card)},
                   {"kind", text_of(ref, "kind")},
                   {"role", "core-reference-material"},
                   {"title", text_of(card, "title")}};

  // The window starts the creation: the article's folder project, then a
  // fresh torvane session bound to it that carries the idea and the card.
  const std::string project = "wander/probe-paper-book";
  // The space's folder, from where the app keeps the card's note
  // ("<space>/knowledge/redbook/<id>").
  fs::path note_folder =
      card.is_object() ? fs::path(text_of(card.value("meta", Json::object()), "folderPath")) : fs::path();
  fs::path manuscripts = note_folder.parent_path().parent_path().parent_path() / "manuscripts";
  fs::path package = manuscripts / project, manifest = package / "manifest.json", content = package / "content.md";
  Result<Json> created = run.call("manuscripts:create-file", {{"parentPath", "wander"},
                                                              {"name", "probe-paper-book"},
                                                              {"kind", "article"},
                                                              {"title", kCreationTitle},
                                                              {"content", ""}});
  if (!created || created->value("success", false) != true)
    problems.push_back("manuscripts:create-file: " + (created ? created->dump() : created.error()));
  const Json skill = Json::array({"writing-style"});
  Json metadata = {{"source", "wander-ai-create"},
                   {"intent", "manuscript_creation"},
                   {"requiredSkill", skill},
                   {"taskHints", {{"intent", "manuscript_creation"}, {"requiredSkill", skill}}},
                   {"wanderHistoryId", text_of(answer, "historyId")},
                   {"wanderMaterial", material},
                   {"currentAuthoringProjectPath", project},
                   {"currentAuthoringContentPath", project + "/content.md"},
                   {"currentAuthoringEntryPath", project + "/content.md"},
                   {"currentAuthoringProjectKind", "article"},
                   {"currentAuthoringTitle", kCreationTitle}};
  std::string hand_over = "漫步灵感：" + text_of(answer, "result") + "\n核心素材：" + text_of(card, "title");
  Result<Json> session =
      run.call("chat:create-context-session", {{"contextType", "torvane"},
                                               {"contextId", "wander-ai-create:" + text_of(answer, "historyId")},
                                               {"title", kCreationTitle},
                                               {"initialContext", hand_over},
                                               {"metadata", metadata}});
  std::string session_id = session ? text_of(*session, "id") : "";
  if (session_id.empty())
    problems.push_back("chat:create-context-session: " + (session ? session->dump() : session.error()));
  Result<Json> turn =
      session_id.empty() ? Result<Json>(fail("no session")) : send_turn(run, session_id, kCreationMessage);
  if (!turn) problems.push_back("session-bridge:send-message: " + turn.error());
  std::string reply = response_of(turn);
  Json stored = find_by_id(run.call("chat:get-sessions", Json::object()), session_id);
  auto messages = session_id.empty() ? decltype(transcript_messages(run.data_dir, "")){}
                                     : transcript_messages(run.data_dir, session_id);

  // What the authoring turn asked the model and which tools it ran.
  std::vector<std::string> requests = run.model->requests();
  std::vector<std::string> authoring(requests.begin() + static_cast<long>(std::min(wander_requests, requests.size())),
                                     requests.end());
  std::vector<std::string> skills =
      authoring.empty() ? std::vector<std::string>{} : activated_skills(authoring.front());
  std::vector<SeenToolCall> calls = answered_tool_calls(authoring);
  bool idea_reached_model = !authoring.empty() && authoring.front().find("把播客印成书") != std::string::npos &&
                            authoring.front().find(kWanderPrimaryTitle) != std::string::npos;

  LiveOutcome out;
  std::vector<ProbeEvent>& events = out.outcome.events;
  if (!seen.session.is_null()) events.push_back(event("wander/session_created", {{"sessionId", seen.session_id}}));
  if (!card.is_null()) {
    Json selected = material;
    selected["readByWander"] = !wander_calls.empty() && tool_succeeded(wander_calls.front().result);
    events.push_back(event("wander/material_selected", selected));
  }
  std::string context_type = stored.is_object() ? text_of(stored.value("metadata", Json::object()), "contextType") : "";
  bool fresh = !session_id.empty() && session_id != seen.session_id && context_type == "torvane";
  if (fresh)
    events.push_back(
        event("torvane/session_created",
              {{"sessionId", session_id}, {"source", text_of(stored.value("metadata", Json::object()), "source")}}));
  std::vector<std::string> user_messages;
  for (const auto& [role, text] : messages)
    if (role == "user") {
      user_messages.push_back(text);
      events.push_back(event("torvane/user_message", {{"text", text}}));
    }
  for (const std::string& name : skills) events.push_back(event("torvane/skill_selected", {{"skill", name}}));
  bool saved = false;
  for (const SeenToolCall& call : calls) {
    Result<Json> result = parse_json_text(call.result);
    std::string action = result && result->is_object() ? text_of(*result, "action") : "";
    bool ok = tool_succeeded(call.result);
    if (action == "manuscripts.writeCurrent") {
      events.push_back(event("manuscript/write_started", {{"path", package.string()}}));
      if (ok) events.push_back(event("manuscript/write_completed", {{"path", content.string()}}));
      saved = saved || ok;
    }
    out.outcome.tool_calls.push_back({action.empty() ? call.name : action, ok ? "success" : "failed",
                                      call.name + " " + utf8_prefix(call.arguments, 120),
                                      ok ? content.string() : utf8_prefix(call.result, 160)});
  }
  events.push_back(event("turn/completed", {{"status", turn ? "completed" : "failed"}}));

  std::string wander_prompt;
  for (const auto& [role, text] : seen.messages)
    if (role == "user") wander_prompt = text;
  Result<Json> manifest_value = parse_json_text(file_text(manifest));
  bool manifest_ok =
      manifest_value && manifest_value->is_object() && text_of(*manifest_value, "title") == kCreationTitle;
  bool content_ok = trimmed(file_text(content)) == trimmed(kCreationContent);
  bool summary = turn && !reply.empty() && reply.find("这是一份 probe 生成的稿件正文") == std::string::npos &&
                 reply.find("manuscripts://" + project) != std::string::npos;
  bool writing_skill = writing_skill_listed && std::find(skills.begin(), skills.end(), "writing-style") != skills.end();
  Json kept_card =
      stored.is_object() ? stored.value("metadata", Json::object()).value("wanderMaterial", Json()) : Json();
  std::string problem_text = problems_text(problems);
  auto with_problems = [&](bool passed, std::string detail) {
    return passed || problem_text.empty() ? detail : detail + "; " + problem_text;
  };
  out.outcome.artifacts = {artifact(manifest.string(), "manifest"), artifact(content.string(), "content")};
  out.outcome.assertions = {
      source_assertion("wander_command_exists", run.roots.desktop_root, "src/commands/chat_sessions_wander"),
      source_assertion("torvane_runtime_exists", run.roots.desktop_root, "src/commands/torvane_runtime"),
      assertion("new_session_created", fresh && !seen.session.is_null(),
                with_problems(fresh && !seen.session.is_null(),
                              session_id + " (" + context_type + "), wander session " + seen.session_id)),
      assertion("old_user_message_not_reused",
                user_messages == std::vector<std::string>{kCreationMessage} && !wander_prompt.empty() &&
                    wander_prompt != kCreationMessage,
                "user messages=" + std::to_string(user_messages.size()) + ": " + kCreationMessage),
      assertion("material_card_preserved", !card.is_null() && kept_card == material && idea_reached_model,
                "card=" + material.dump() +
                    (idea_reached_model ? ", the idea and the card reached the model"
                                        : ", the idea or the card did not reach the model")),
      assertion("writing_skill_evidence_present", writing_skill,
                with_problems(writing_skill, "activated=" + Json(skills).dump())),
      assertion("folder_project_manifest_written", manifest_ok, manifest.string()),
      assertion("folder_project_content_written", content_ok && saved, content.string()),
      assertion("final_output_is_summary", summary, with_problems(summary, "response=" + utf8_prefix(reply, 200))),
  };
  out.outcome.final_message = "已创建稿件工程：" + package.string() + "。本次 probe 输出运行总结，不打印完整正文。";
  out.outcome.final_message_kind = "summary";
  out.outcome.prompt_review_notes = {
      "Wander-to-creation must always create a fresh authoring session.",
      "Final answer after successful save must be summary plus artifact link, not full manuscript text."};
  return out;
}

std::vector<ScriptedReply> wander_loop_script() {
  return {ScriptedReply::call("Search", R"({"path":"knowledge://","query":"播客"})"),
          ScriptedReply::call("Read", kWanderPrimaryRead), ScriptedReply::answer(kWanderIdea)};
}

// The wander run reads the card before it answers, as the app requires;
// then the authoring turn writes and sums up.
std::vector<ScriptedReply> wander_to_creation_script() {
  return {ScriptedReply::call("Read", kWanderPrimaryRead), ScriptedReply::answer(kWanderIdea),
          ScriptedReply::call("Write", creation_write_arguments()), ScriptedReply::answer(kCreationSummary)};
}

}  // namespace probe
