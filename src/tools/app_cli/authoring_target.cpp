#include "tools/app_cli/authoring_target.h"

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// The member, else the same member inside "taskHints".
std::optional<std::string> hinted_text(const Json& metadata, const char* key) {
  if (auto text = json_non_empty_string(metadata, key)) return text;
  if (auto hints = metadata.find("taskHints"); hints != metadata.end()) return json_non_empty_string(*hints, key);
  return std::nullopt;
}

const Json* session_metadata(const AppStore& store, const std::string& session_id) {
  const ChatSessionRecord* session = find_chat_session(store, session_id);
  if (session == nullptr || !session->metadata || !session->metadata->is_object()) return nullptr;
  return &*session->metadata;
}

}  // namespace

std::optional<AuthoringKind> classify_authoring_kind(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string kind = text_ascii_lower(trim_view(*text));
  if (kind == "post" || kind == "richpost" || kind == "xiaohongshu") return AuthoringKind::Post;
  if (kind == "wechat" || kind == "article" || kind == "longform" || kind == "wechat_official_account")
    return AuthoringKind::Article;
  return std::nullopt;
}

std::string authoring_kind_name(AuthoringKind kind) { return kind == AuthoringKind::Article ? "article" : "post"; }

std::optional<AuthoringKind> path_authoring_kind(std::string_view path) {
  const std::string normal = to_forward_slashes(path);
  const size_t slash = normal.rfind('/');
  const std::string_view last = std::string_view(normal).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.find('.') != std::string_view::npos) return std::nullopt;
  return AuthoringKind::Post;
}

namespace {

// What each reader finds in one session's metadata object.
std::optional<AuthoringTarget> target_in(const Json& metadata) {
  auto project = json_non_empty_string(metadata, "currentAuthoringProjectPath");
  if (!project || !json_non_empty_string(metadata, "currentAuthoringContentPath")) return std::nullopt;
  auto kind = classify_authoring_kind(json_non_empty_string(metadata, "currentAuthoringProjectKind"));
  return AuthoringTarget{*project, kind.value_or(AuthoringKind::Post)};
}

std::optional<AssociatedLongformTarget> longform_in(const Json& metadata) {
  auto file = json_non_empty_string(metadata, "associatedPackageFilePath");
  if (!file) file = json_non_empty_string(metadata, "associatedFilePath");
  auto kind = json_non_empty_string(metadata, "associatedPackageKind");
  if (!kind) kind = json_non_empty_string(metadata, "draftType");
  std::string draft = kind.value_or("unknown");
  if (draft == "article") draft = "longform";
  if (draft != "longform" || !file) return std::nullopt;
  return AssociatedLongformTarget{*file, "longform", json_non_empty_string(metadata, "associatedPackageTitle")};
}

std::optional<ManuscriptCreationIntent> intent_in(const Json& metadata) {
  if (hinted_text(metadata, "intent") != "manuscript_creation") return std::nullopt;
  ManuscriptCreationIntent intent;
  intent.wechat_official_account = hinted_text(metadata, "platform") == "wechat_official_account";
  intent.save_folder = hinted_text(metadata, "saveSubdir");
  if (!intent.save_folder && json_non_empty_string(metadata, "contextType") == "wander") intent.save_folder = "wander";
  return intent;
}

std::optional<AuthoringBase> base_in(const Json& metadata) {
  if (auto target = target_in(metadata)) {
    const size_t slash = target->project_path.rfind('/');
    return AuthoringBase{slash == std::string::npos ? std::string() : target->project_path.substr(0, slash),
                         target->kind == AuthoringKind::Article};
  }
  if (longform_in(metadata)) return AuthoringBase{std::nullopt, true};
  if (auto intent = intent_in(metadata)) return AuthoringBase{intent->save_folder, intent->wechat_official_account};
  return std::nullopt;
}

}  // namespace

Result<std::optional<AuthoringTarget>> current_authoring_target(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<AuthoringTarget> {
    const Json* metadata = session_metadata(store, session_id);
    return metadata ? target_in(*metadata) : std::nullopt;
  });
}

Result<void> bind_authoring_target(AppState& state, const std::string& session_id,
                                   const AuthoringTargetBinding& binding) {
  auto changed = change_store(state, [&](AppStore& store) {
    ChatSessionRecord* session = find_chat_session(store, session_id);
    if (session == nullptr) return false;
    Json metadata = session->metadata && session->metadata->is_object() ? *session->metadata : Json::object();
    metadata["currentAuthoringProjectPath"] = binding.project_path;
    metadata["currentAuthoringContentPath"] = binding.content_path;
    metadata["currentAuthoringEntryPath"] = binding.entry_path;
    metadata["currentAuthoringProjectKind"] = authoring_kind_name(binding.kind);
    metadata["currentAuthoringTitle"] = binding.title;
    session->metadata = std::move(metadata);
    session->updated_at = now_millis_text();
    return true;
  });
  if (!changed.ok()) return std::move(changed).take_error();
  return {};
}

Result<std::optional<AssociatedLongformTarget>> associated_longform_target(const AppState& state,
                                                                           const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<AssociatedLongformTarget> {
    const Json* metadata = session_metadata(store, session_id);
    return metadata ? longform_in(*metadata) : std::nullopt;
  });
}

Result<std::optional<ManuscriptCreationIntent>> manuscript_creation_intent(const AppState& state,
                                                                           const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<ManuscriptCreationIntent> {
    const Json* metadata = session_metadata(store, session_id);
    return metadata ? intent_in(*metadata) : std::nullopt;
  });
}

std::optional<AuthoringBase> current_authoring_base(const InteractiveToolContext& ctx) {
  if (!ctx.session_id) return std::nullopt;
  // One pass over the store for all three sources.
  auto base = with_store(ctx.state, [&](const AppStore& store) -> std::optional<AuthoringBase> {
    const Json* metadata = session_metadata(store, *ctx.session_id);
    return metadata ? base_in(*metadata) : std::nullopt;
  });
  return base.ok() ? base.value() : std::nullopt;
}

}  // namespace zarvo
