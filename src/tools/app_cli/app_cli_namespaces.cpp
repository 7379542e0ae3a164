#include "tools/app_cli/app_cli_namespaces.h"

#include "tools/app_cli/ai_namespace.h"
#include "tools/app_cli/approval_request.h"
#include "tools/app_cli/authoring_commands.h"
#include "tools/app_cli/chat_spaces_namespaces.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/cli_runtime_namespace.h"
#include "tools/app_cli/image_video_namespaces.h"
#include "tools/app_cli/knowledge_namespace.h"
#include "tools/app_cli/manuscripts_namespace.h"
#include "tools/app_cli/media_namespace.h"
#include "tools/app_cli/mcp_namespace.h"
#include "tools/app_cli/memory_namespace.h"
#include "tools/app_cli/runtime_namespace.h"
#include "tools/app_cli/session_resources_namespace.h"
#include "tools/app_cli/settings_namespace.h"
#include "tools/app_cli/skills_namespace.h"
#include "tools/app_cli/subjects_namespace.h"
#include "tools/app_cli/video_analysis.h"
#include "tools/app_cli/torvane_namespace.h"
#include "tools/app_cli/voice_namespace.h"
#include "tools/app_cli/web_namespace.h"
#include "tools/app_cli/work_namespace.h"

namespace zarvo {

namespace {

// Only the user approves: an escalation's approval, a draft's confirmation
// (confirm true or left to its default) and a skill's enabling never run
// from the model's command tool. Denying and discarding stay open.
bool asks_to_approve_itself(std::string_view name, const std::vector<std::string>& words, const Json& payload) {
  if (words.empty()) return false;
  if (name == "cli_runtime") return words.size() >= 2 && words[0] == "escalation" && words[1] == "approve";
  if (name == "skills") return words[0] == "enable";
  if (name == "torvane" && words[0] == "task-confirm") {
    auto options = parse_cli_options(words_after(words, 1));
    if (!options.ok()) return false;
    // The torvane namespace reads its flags strictly: an option only as
    // true/false, the payload's member only as a JSON boolean.
    if (auto it = options.value().options.find("confirm");
        it != options.value().options.end() && it->second.is_boolean())
      return it->second.get<bool>();
    if (payload.is_object())
      if (auto it = payload.find("confirm"); it != payload.end() && it->is_boolean()) return it->get<bool>();
    return true;
  }
  return false;
}

}  // namespace

Result<Json> run_app_cli_namespace(const InteractiveToolContext& ctx, std::string_view name,
                                   const std::vector<std::string>& words, const Json& payload) {
  if (asks_to_approve_itself(name, words, payload)) return Error{kUserOnlyApprovalText, ErrorKind::UserOnly};
  if (name == "chat") return app_cli_chat_domain(ctx, words, payload);
  if (name == "spaces") return app_cli_spaces_domain(ctx, words);
  if (name == "knowledge") return app_cli_knowledge_domain(ctx, words, payload);
  if (name == "mcp") return app_cli_mcp_domain(ctx, words, payload);
  if (name == "cli_runtime") return app_cli_cli_runtime_domain(ctx, words, payload);
  if (name == "memory") return app_cli_memory_domain(ctx, words, payload);
  if (name == "runtime") return app_cli_runtime_domain(ctx, words, payload);
  if (name == "work") return app_cli_work_domain(ctx, words, payload);
  if (name == "skills") return app_cli_skills_domain(ctx, words, payload);
  if (name == "web") return app_cli_web_domain(words, payload);
  if (name == "settings") return app_cli_settings_domain(ctx, words, payload);
  if (name == "approval") return app_cli_approval_domain(ctx, words, payload);
  if (name == "session-resources") return app_cli_session_resources_domain(ctx, words, payload);
  if (name == "subjects") return app_cli_subjects_domain(ctx, words, payload);
  if (name == "manuscripts") return app_cli_manuscripts_domain(ctx, words, payload);
  if (name == "image") return app_cli_image_domain(ctx, words, payload);
  if (name == "video") return app_cli_video_domain(ctx, words, payload);
  if (name == "media") return app_cli_media_domain(ctx, words, payload);
  if (name == "voice") return app_cli_voice_domain(ctx, words, payload);
  if (name == "torvane") return app_cli_torvane_domain(ctx, words, payload);
  if (name == "ai") return app_cli_ai_domain(ctx, words, payload);
  return Error{"app CLI " + std::string(name) + " namespace not available"};
}

Result<Json> run_app_cli_dedicated(const InteractiveToolContext& ctx, std::string_view name, const Json& payload) {
  if (name == "approval.request") return app_cli_request_approval(ctx, payload);
  if (name == "session_resources.list") return app_cli_session_resource_list(ctx, payload);
  if (name == "session_resources.get") return app_cli_session_resource_get(ctx, payload);
  if (name == "manuscripts.writeCurrent") return app_cli_write_current_manuscript(ctx, payload);
  if (name == "manuscripts.createProject") return app_cli_create_manuscript(ctx, ParsedCliOptions{}, payload);
  if (name == "video.analyze") return app_cli_video_analyze(ctx.state, payload);
  return Error{"app CLI " + std::string(name) + " not available"};
}

}  // namespace zarvo
