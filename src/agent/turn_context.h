// The turn context: one pass over the store, under its lock, that gathers
// what the runtime system prompt needs from a session: its tools and skills,
// the one-line runtime context, and the blocks for the assets and knowledge
// the user pointed at, the speaking member, the active media task and the
// role of a subagent session.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/advisor_record.h"

namespace zarvo {

struct AppState;
struct AppStore;

struct TurnContext {
  std::string available_tools;
  std::string context_line;
  std::string skills_section;
  std::string skill_prompt_prefix;
  std::string skill_prompt_suffix;
  std::string active_speaker;
  std::string explicit_knowledge_refs;
  std::string explicit_asset_refs;
  std::string active_media_task;
  std::string host_environment;
  size_t active_skill_count = 0;
  bool member_speaker_active = false;
  std::string subagent_role_overlay;
};

// "host_os=linux; path_style=posix; ..." of this host, as the context line
// carries it.
std::string host_context_fields();

// Takes the store lock for the whole pass ("状态锁已损坏" when broken).
Result<TurnContext> turn_context_line(AppState& state, const std::optional<std::string>& session_id,
                                      const std::string& runtime_mode);
// The same pass over a store the caller has locked.
TurnContext turn_context_in_store(const AppStore& store, const std::optional<std::string>& session_id,
                                  const std::string& runtime_mode);

// A copy of the metadata without its member-skill keys, when the session has a
// member skill and the settings turn the member runtime overlay off.
std::optional<Json> member_runtime_overlay(const Json& settings, const Json* metadata);
bool member_speaker_active(const Json* metadata);
std::string active_speaker_context_block(const Json* metadata, const std::vector<AdvisorRecord>& advisors);
std::string explicit_asset_refs_block(const Json* metadata);
std::string explicit_knowledge_refs_block(const Json* metadata);
std::string subagent_role_overlay_block(const Json* metadata);

}  // namespace zarvo
