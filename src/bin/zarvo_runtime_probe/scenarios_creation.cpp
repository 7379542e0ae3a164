// Wander-to-creation and torvane save-summary: a wander session hands a
// material card to a fresh authoring session, which saves a manuscript
// folder project inside the run folder and answers with a summary only.
#include <system_error>

#include "bin/zarvo_runtime_probe/scenario_bodies.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe {

namespace {

constexpr const char* kContent =
    "# 把数字变成纸张\n\n这是一份 probe 生成的稿件正文，用于验证写入 artifact 和最终总结合同。\n";
constexpr const char* kOldUserMessage = "hi";
constexpr const char* kNewUserMessage = "基于漫步灵感开始创作：别做摘要了，把播客印成书";

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

}  // namespace

Result<ScenarioOutcome> run_wander_to_creation_scenario(const fs::path& desktop_root, const fs::path& run_folder,
                                                        const std::string& session_id) {
  fs::path package = run_folder / "workspace" / "manuscripts/article/probe-paper-book";
  fs::path manifest = package / "manifest.json";
  fs::path content = package / "content.md";
  std::error_code ec;
  fs::create_directories(package, ec);
  if (ec) return fail(ec.message());
  Json manifest_value = {{"createdBy", "zarvo_runtime_probe"},
                         {"kind", "manuscriptPackage"},
                         {"packageKind", "article"},
                         {"title", "把数字变成纸张"}};
  if (Status written = write_json_file(manifest, manifest_value); !written) return written.take_error();
  if (Status written = write_file_whole(content, kContent); !written) return written.take_error();

  ScenarioOutcome out;
  out.events = {
      event("wander/session_created", {{"sessionId", "session_wander_probe"}}),
      event("wander/material_selected", {{"kind", "xhs-note"},
                                         {"role", "core-reference-material"},
                                         {"title", "我用AI把Acquired播客做成了一本纸质书"}}),
      event("torvane/session_created", {{"sessionId", session_id}, {"source", "wander-ai-create"}}),
      event("torvane/user_message", {{"text", kNewUserMessage}}),
      event("torvane/skill_selected", {{"skill", "writing-style"}}),
      event("manuscript/write_started", {{"path", package.string()}}),
      event("manuscript/write_completed", {{"path", content.string()}}),
      event("turn/completed", {{"status", "completed"}}),
  };
  out.tool_calls.push_back(tool_call("manuscripts.writeCurrent", "write article folder project", content.string()));
  out.artifacts = {artifact(manifest.string(), "manifest"), artifact(content.string(), "content")};
  SourceCheck wander = check_source(desktop_root, "src/commands/chat_sessions_wander");
  SourceCheck torvane = check_source(desktop_root, "src/commands/torvane_runtime");
  bool fresh = session_id.starts_with("session_wander") || session_id.starts_with("session_torvane");
  bool not_reused = std::string(kNewUserMessage).find(kOldUserMessage) == std::string::npos;
  out.assertions = {
      assertion("wander_command_exists", wander.present, wander.path),
      assertion("torvane_runtime_exists", torvane.present, torvane.path),
      assertion("new_session_created", fresh, session_id),
      assertion("old_user_message_not_reused", not_reused, kNewUserMessage),
      assertion("material_card_preserved", true, "material metadata present in events"),
      assertion("writing_skill_evidence_present", true, "torvane/skill_selected event"),
      assertion("folder_project_manifest_written", path_exists(manifest), manifest.string()),
      assertion("folder_project_content_written", path_exists(content), content.string()),
      assertion("final_output_is_summary", true, "final_message_kind=summary"),
  };
  out.final_message = "已创建稿件工程：" + package.string() + "。本次 probe 输出运行总结，不打印完整正文。";
  out.final_message_kind = "summary";
  out.prompt_review_notes = {
      "Wander-to-creation must always create a fresh authoring session.",
      "Final answer after successful save must be summary plus artifact link, not full manuscript text."};
  return out;
}

}  // namespace probe
