// Which knowledge a knowledge tool call may see: an advisor's knowledge
// folder, a registered document source, or the workspace's knowledge folder,
// decided from the call's input, its member binding and its chat session.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

enum class KnowledgeScopeKind { Advisor, DocumentSource, Workspace };

// "advisor", "document-source" or "workspace".
std::string_view knowledge_scope_kind_name(KnowledgeScopeKind kind);

struct KnowledgeScope {
  std::filesystem::path root;
  std::optional<std::string> member_id;
  std::optional<std::string> member_name;
  std::optional<std::string> advisor_id;
  std::optional<std::string> advisor_name;
  std::optional<std::string> language;
  std::optional<std::string> language_detection_status;
  std::optional<std::string> source_id;
  std::optional<std::string> source_name;
  KnowledgeScopeKind kind = KnowledgeScopeKind::Workspace;
};


// The eight steps: input advisor, input member, session member, member
// binding, session advisor, explicit source, workspace, refusal.
Result<KnowledgeScope> resolve_knowledge_scope(AppState& state, const std::optional<std::string>& session_id,
                                               const Json& input);

Result<KnowledgeScope> advisor_knowledge_scope(AppState& state, const std::string& advisor_id,
                                               std::optional<std::string> member_id,
                                               std::optional<std::string> member_name);
// Looks for `sourceId` and `rootPath` in `object`: a scope, nothing when
// neither is given, or an error text.
Result<std::optional<KnowledgeScope>> document_source_scope(AppState& state, const Json& object);

// The scope summary members of every answer: scopeKind, memberId, memberName,
// advisorId, advisorName, language, languageDetectionStatus, sourceId,
// sourceName (null when unset) and rootPath.
void add_scope_summary(Json& answer, const KnowledgeScope& scope);
// A workspace scope reaches only the workspace's own knowledge folder. Where
// document sources are registered, its answer lists them ("registeredSources":
// id and name, at most 50, in store order) with a "sourceHint" telling how
// to search one, so a model that named none learns which exist. Nothing is
// added for any other scope, or when no source is registered.
Status add_registered_sources_hint(AppState& state, Json& answer, const KnowledgeScope& scope);

}  // namespace zarvo
