#include "tools/app_cli/host_save_validators.h"

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "records/skill_records.h"
#include "skills/skill_context.h"
#include "skills/skill_host_save_rules.h"

namespace zarvo {

namespace {

std::vector<SkillRuntimeEntry> active_skill_entries(const InteractiveToolContext& ctx) {
  if (!ctx.session_id) return {};
  auto active = with_store(ctx.state, [&](const AppStore& store) -> std::vector<std::pair<std::string, std::string>> {
    const ChatSessionRecord* session = find_chat_session(store, *ctx.session_id);
    if (session == nullptr || !session->metadata) return {};
    return session_active_skills(store_list<SkillRecord>(store), ctx.runtime_mode, session->metadata);
  });
  if (!active.ok()) return {};
  std::vector<SkillRuntimeEntry> entries;
  for (auto& [name, description] : active.value()) {
    SkillRuntimeEntry entry;
    entry.name = name;
    entry.description = description;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Status run_host_save_validators(const InteractiveToolContext& ctx, std::optional<AuthoringKind> kind,
                                std::string_view text) {
  if (is_blank(text) || !kind) return {};
  std::vector<SkillRuntimeEntry> entries = active_skill_entries(ctx);
  if (entries.empty()) return {};
  std::optional<std::filesystem::path> root;
  if (auto found = workspace_root(ctx.state); found.ok()) root = found.value();
  return check_skill_host_save(authoring_kind_name(*kind), text, entries, root);
}

}  // namespace zarvo
