// Resolving the scope of a knowledge tool call. Every store lookup is one
// short scan under the store lock that copies what it needs; no lock is held
// across file-system work.
#include "helpers/json_members.h"
#include "json/json_optional.h"
#include "tools/knowledge_search/knowledge_scope.h"

#include <map>
#include <sys/stat.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "helpers/folder_files.h"
#include "helpers/held_folder.h"
#include "helpers/path_containment.h"
#include "helpers/text_cleanup.h"
#include "knowledge/document_source_store.h"
#include "knowledge/source_shown_name.h"
#include "records/advisor_record.h"
#include "records/collab_records.h"
#include "session/session_turn_facts.h"
#include "tools/knowledge_search/knowledge_paths.h"
#include "file_refs/document_source_seal.h"
#include "file_refs/document_source_unread.h"

namespace zarvo {

namespace {

constexpr std::string_view kNoScope =
    "knowledge tool requires advisorId, memberId/sourceId, or a session bound to one advisor/member";

struct AdvisorFields {
  std::string id;
  std::string name;
  std::optional<std::string> language;
  std::optional<std::string> language_detection_status;
};

struct MemberFields {
  std::string id;
  std::string display_name;
  std::string role_id;
  Json metadata;
};

// An advisor id names a folder of its own under the advisors folder, so only
// an id that is one plain path component reaches the disk.
bool is_single_path_component(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<std::optional<AdvisorFields>> find_advisor_scope_fields(AppState& state, const std::string& advisor_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<AdvisorFields> {
    for (const AdvisorRecord& advisor : store_list<AdvisorRecord>(store)) {
      if (advisor.id != advisor_id) continue;
      return AdvisorFields{advisor.id, advisor.name,
                           advisor.detected_knowledge_language ? advisor.detected_knowledge_language
                                                               : advisor.knowledge_language,
                           advisor.language_detection_status};
    }
    return std::nullopt;
  });
}

// The member bound to a chat session: its metadata's collabMemberId, else
// memberId, else the first member whose conversation is this session.
std::optional<std::string> session_collab_member_id(AppState& state, const std::string& session_id) {
  auto metadata = get_chat_session_metadata(state, session_id);
  if (metadata.ok() && *metadata) {
    if (auto id = json_string_member(**metadata, "collabMemberId")) return id;
    if (auto id = json_string_member(**metadata, "memberId")) return id;
  }
  auto member = with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    for (const CollabMemberRecord& m : store_list<CollabMemberRecord>(store))
      if (m.conversation_id && *m.conversation_id == session_id) return m.id;
    return std::nullopt;
  });
  return member.ok() ? *member : std::nullopt;
}

Result<std::optional<MemberFields>> find_collab_member(AppState& state, const std::string& member_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<MemberFields> {
    for (const CollabMemberRecord& m : store_list<CollabMemberRecord>(store))
      if (m.id == member_id) return MemberFields{m.id, m.display_name, m.role_id, m.metadata};
    return std::nullopt;
  });
}

Result<std::optional<std::string>> advisor_id_for_member(AppState& state, const std::string& display_name,
                                                         const std::string& role_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    for (const AdvisorRecord& advisor : store_list<AdvisorRecord>(store))
      if (advisor.id == role_id || advisor.id == display_name || advisor.name == display_name) return advisor.id;
    return std::nullopt;
  });
}

KnowledgeScope with_member(KnowledgeScope scope, const MemberFields& member) {
  scope.member_id = member.id;
  scope.member_name = member.display_name;
  return scope;
}

Result<KnowledgeScope> member_scope(AppState& state, const std::string& member_id) {
  ZARVO_TRY_ASSIGN(auto found, find_collab_member(state, member_id));
  if (!found) return make_error("collaboration member not found: " + member_id);
  const MemberFields& member = *found;
  if (!member.metadata.is_null()) {
    if (auto advisor = json_non_empty_string(member.metadata, "advisorId")) {
      return advisor_knowledge_scope(state, *advisor, member.id, member.display_name);
    }
    auto source = json_non_empty_string(member.metadata, "sourceId");
    if (!source) source = json_non_empty_string(member.metadata, "knowledgeSourceId");
    if (source) {
      if (source->starts_with("advisor:")) {
        return advisor_knowledge_scope(state, source->substr(8), member.id, member.display_name);
      }
      ZARVO_TRY_ASSIGN(auto scope, document_source_scope(state, Json{{"sourceId", *source}}));
      if (scope) return with_member(std::move(*scope), member);
    }
    auto root = json_non_empty_string(member.metadata, "rootPath");
    if (!root) root = json_non_empty_string(member.metadata, "knowledgeRootPath");
    if (root) {
      ZARVO_TRY_ASSIGN(auto scope, document_source_scope(state, Json{{"rootPath", *root}}));
      if (scope) return with_member(std::move(*scope), member);
    }
  }
  ZARVO_TRY_ASSIGN(auto advisor, advisor_id_for_member(state, member.display_name, member.role_id));
  if (advisor) return advisor_knowledge_scope(state, *advisor, member.id, member.display_name);
  return make_error("collaboration member " + member_id +
                    " is not bound to a knowledge source; set metadata.advisorId or metadata.sourceId");
}

// Step 5: the advisor a session's metadata names, or nothing.
std::optional<std::string> session_advisor_id(AppState& state, const std::string& session_id) {
  auto metadata = get_chat_session_metadata(state, session_id);
  if (!metadata.ok() || !*metadata) return std::nullopt;
  const Json& m = **metadata;
  if (auto advisor = json_non_empty_string(m, "advisorId")) return advisor;
  if (json_string_member(m, "contextType") == std::optional<std::string>("advisor-discussion")) {
    return json_non_empty_string(m, "contextId");
  }
  if (!m.is_object()) return std::nullopt;
  auto ids = m.find("advisorIds");
  if (ids != m.end() && ids->is_array() && ids->size() == 1 && (*ids)[0].is_string()) {
    return (*ids)[0].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::string_view knowledge_scope_kind_name(KnowledgeScopeKind kind) {
  switch (kind) {
    case KnowledgeScopeKind::Advisor: return "advisor";
    case KnowledgeScopeKind::DocumentSource: return "document-source";
    case KnowledgeScopeKind::Workspace: return "workspace";
  }
  return "workspace";
}

Result<KnowledgeScope> advisor_knowledge_scope(AppState& state, const std::string& advisor_id,
                                               std::optional<std::string> member_id,
                                               std::optional<std::string> member_name) {
  ZARVO_TRY_ASSIGN(auto advisor, find_advisor_scope_fields(state, advisor_id));
  if (!advisor || !is_single_path_component(advisor->id)) return make_error("advisor not found: " + advisor_id);
  ZARVO_TRY_ASSIGN(std::filesystem::path root, advisor_knowledge_dir(state, advisor->id));
  KnowledgeScope scope;
  scope.kind = KnowledgeScopeKind::Advisor;
  scope.root = std::move(root);
  scope.advisor_id = advisor->id;
  scope.advisor_name = advisor->name;
  scope.language = advisor->language;
  scope.language_detection_status = advisor->language_detection_status;
  scope.source_id = "advisor:" + advisor_id;
  scope.source_name = advisor->name;
  scope.member_id = std::move(member_id);
  scope.member_name = std::move(member_name);
  return scope;
}

namespace {

namespace fs = std::filesystem;

// Where the person confirms a folder the knowledge base does not read.
constexpr const char* kConfirmWhereText = "（在 知识库 → 文档源 中确认）";

// A source's root must be there. One in the workspace is looked at with no
// link followed: the registry lies there too, and a link the agent's
// commands left at the root is refused by its name, whatever it leads to. One
// outside is looked at only once its seal is judged: the person's pick that
// has gone is said to be gone, while a folder the app never sealed is refused
// alike whether or not anything stands at its name, so an entry the agent's
// commands wrote learns nothing of the person's folders.
Status document_source_root_there(AppState& state, const DocumentKnowledgeSourceRecord& source) {
  const std::string& root_text = source.root_path;
  fs::path root = fs::path(root_text).lexically_normal();
  if (!root.has_filename()) root = root.parent_path();
  const Result<fs::path> workspace = workspace_root(state);
  if (workspace.ok() && root.is_absolute() && path_within_root(root.string(), workspace->string())) {
    std::optional<struct stat> info = entry_at_real_path(root);
    if (info && S_ISLNK(info->st_mode)) return link_in_place_refusal(root);
    if (!info) return make_error("document source root does not exist: " + root_text);
    return {};
  }
  const std::map<std::string, std::string> seals = load_document_source_seals(state);
  if (admitted_source_folder(state, source.id, root, seals)) return {};
  auto seal = seals.find(source.id);
  const std::optional<std::string> sealed = seal == seals.end() ? std::nullopt : std::optional(seal->second);
  if (root.is_absolute() && document_source_seal_holds(sealed, source.id, root))
    if (struct stat found{}; ::stat(root.c_str(), &found) != 0)
      return make_error("document source root does not exist: " + root_text);
  return make_error(unsealed_source_text(sealed) + kConfirmWhereText);
}

}  // namespace

Result<std::optional<KnowledgeScope>> document_source_scope(AppState& state, const Json& object) {
  auto source_id = json_non_empty_string(object, "sourceId");
  auto root_path = json_non_empty_string(object, "rootPath");
  if (!source_id && !root_path) return std::optional<KnowledgeScope>();
  ZARVO_TRY_ASSIGN(auto source, find_document_source(state, source_id, root_path));
  if (!source) return make_error("registered document source not found");
  ZARVO_TRY_STATUS(document_source_root_there(state, *source));
  KnowledgeScope scope;
  scope.kind = KnowledgeScopeKind::DocumentSource;
  scope.root = source->root_path;
  scope.source_id = source->id;
  // The model reads the source by the name the window shows it by.
  ZARVO_TRY_ASSIGN(scope.source_name, shown_source_name(state, source->name));
  return std::optional<KnowledgeScope>(std::move(scope));
}

namespace {

constexpr const char* kOutsideWorkspaceText = "知识库的文件夹已不在工作区内，不能读取";

// The folder a scope reads, judged once on its real path: one in the
// workspace, or a document source's folder its seal holds for (the registry
// lies in the workspace, where the agent's commands may have written the
// entry or swapped a folder on its way for a link). The scope keeps that
// real path, and every read opens beneath it as it is then.
Status judge_scope_root(AppState& state, KnowledgeScope& scope) {
  auto real = knowledge_real_path(scope.root);
  if (!real) return {};  // nothing there: each read says so
  if (real_path_in_workspace(state, *real)) {
    scope.root = std::move(*real);
    return {};
  }
  if (scope.kind != KnowledgeScopeKind::DocumentSource || !scope.source_id) return make_error(kOutsideWorkspaceText);
  const std::map<std::string, std::string> seals = load_document_source_seals(state);
  auto admitted = admitted_source_folder(state, *scope.source_id, *real, seals);
  if (!admitted) {
    auto seal = seals.find(*scope.source_id);
    return make_error(unsealed_source_text(seal == seals.end() ? std::nullopt : std::optional(seal->second)) +
                      kConfirmWhereText);
  }
  scope.root = std::move(*admitted);
  return {};
}

Result<KnowledgeScope> find_knowledge_scope(AppState& state, const std::optional<std::string>& session_id,
                                            const Json& input);

}  // namespace

Result<KnowledgeScope> resolve_knowledge_scope(AppState& state, const std::optional<std::string>& session_id,
                                               const Json& input) {
  ZARVO_TRY_ASSIGN(KnowledgeScope scope, find_knowledge_scope(state, session_id, input));
  ZARVO_TRY_STATUS(judge_scope_root(state, scope));
  return scope;
}

namespace {

Result<KnowledgeScope> find_knowledge_scope(AppState& state, const std::optional<std::string>& session_id,
                                            const Json& input) {
  if (auto advisor = json_non_empty_string(input, "advisorId")) {
    return advisor_knowledge_scope(state, *advisor, std::nullopt, std::nullopt);
  }
  auto member = json_non_empty_string(input, "memberId");
  if (!member) member = json_non_empty_string(input, "collabMemberId");
  if (!member && session_id) member = session_collab_member_id(state, *session_id);
  if (member) return member_scope(state, *member);
  if (session_id) {
    if (auto advisor = session_advisor_id(state, *session_id)) {
      return advisor_knowledge_scope(state, *advisor, std::nullopt, std::nullopt);
    }
  }
  ZARVO_TRY_ASSIGN(auto source, document_source_scope(state, input));
  if (source) return std::move(*source);
  if (json_non_empty_string(input, "path") || json_non_empty_string(input, "pattern")) {
    ZARVO_TRY_ASSIGN(std::filesystem::path root, workspace_root(state));
    KnowledgeScope scope;
    scope.root = root / "knowledge";
    return scope;
  }
  return make_error(std::string(kNoScope));
}

}  // namespace

void add_scope_summary(Json& answer, const KnowledgeScope& scope) {
  answer["scopeKind"] = knowledge_scope_kind_name(scope.kind);
  answer["memberId"] = text_or_null(scope.member_id);
  answer["memberName"] = text_or_null(scope.member_name);
  answer["advisorId"] = text_or_null(scope.advisor_id);
  answer["advisorName"] = text_or_null(scope.advisor_name);
  answer["language"] = text_or_null(scope.language);
  answer["languageDetectionStatus"] = text_or_null(scope.language_detection_status);
  answer["sourceId"] = text_or_null(scope.source_id);
  answer["sourceName"] = text_or_null(scope.source_name);
  answer["rootPath"] = path_display_text(scope.root);
}

Status add_registered_sources_hint(AppState& state, Json& answer, const KnowledgeScope& scope) {
  if (scope.kind != KnowledgeScopeKind::Workspace) return ok_status();
  constexpr size_t kListedSources = 50;
  ZARVO_TRY_ASSIGN(
      Json sources, with_store(state, [](const AppStore& store) {
        Json listed = Json::array();
        for (const DocumentKnowledgeSourceRecord& source : store_list<DocumentKnowledgeSourceRecord>(store)) {
          if (listed.size() == kListedSources) break;
          listed.push_back(Json{{"sourceId", source.id}, {"name", shown_source_name(store.spaces, source.name)}});
        }
        return listed;
      }));
  if (sources.empty()) return ok_status();
  answer["registeredSources"] = std::move(sources);
  answer["sourceHint"] =
      "This answer covers the workspace knowledge folder only. To search or list a registered document source, "
      "call again with its sourceId, e.g. Search(path=\"knowledge://\", sourceId=\"<sourceId>\", query=\"...\").";
  return ok_status();
}

}  // namespace zarvo
