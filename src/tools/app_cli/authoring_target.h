// The session's authoring state, kept in its metadata: the current authoring
// target (the manuscript project the agent writes in this session), the
// long-form package the editor tied the session to, the session's
// manuscript-creation intent, and the authoring base derived from them (the
// folder new manuscripts go to and whether they are articles). Each reader
// takes the store lock once and answers copies; texts read from metadata are
// trimmed, and a blank or non-text value counts as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

struct AppState;

enum class AuthoringKind { Post, Article };

// Trimmed, ASCII lower-cased: "post", "richpost", "xiaohongshu" are posts;
// "wechat", "article", "longform", "wechat_official_account" articles;
// anything else (or none) no kind.
std::optional<AuthoringKind> classify_authoring_kind(const std::optional<std::string>& text);
std::string authoring_kind_name(AuthoringKind kind);
// Post for a path whose last segment holds no "." (a project folder), else none.
std::optional<AuthoringKind> path_authoring_kind(std::string_view path);

struct AuthoringTarget {
  std::string project_path;
  AuthoringKind kind = AuthoringKind::Post;
};

struct AssociatedLongformTarget {
  std::string file_path;
  std::string draft_type = "longform";
  std::optional<std::string> title;
};

struct ManuscriptCreationIntent {
  std::optional<std::string> save_folder;
  bool wechat_official_account = false;
};

struct AuthoringBase {
  std::optional<std::string> folder;
  bool article = false;
};

struct AuthoringTargetBinding {
  std::string project_path;
  std::string content_path;
  std::string entry_path;
  AuthoringKind kind = AuthoringKind::Post;
  std::string title;
};

// None for a missing session, metadata that is not an object, or a missing
// "currentAuthoringProjectPath" or "currentAuthoringContentPath"; the kind
// is "currentAuthoringProjectKind" classified (post when it gives none).
// "状态锁已损坏" on a broken store lock, as for every operation here.
Result<std::optional<AuthoringTarget>> current_authoring_target(const AppState& state, const std::string& session_id);
// Writes the five "currentAuthoring…" members into the session's metadata (a
// new object when it holds none or no object) and marks the session
// updated; an unknown session changes nothing.
Result<void> bind_authoring_target(AppState& state, const std::string& session_id,
                                   const AuthoringTargetBinding& binding);
// "associatedPackageFilePath" (else "associatedFilePath") when the draft
// kind ("associatedPackageKind", else "draftType"; "article" counts as
// "longform") is exactly "longform".
Result<std::optional<AssociatedLongformTarget>> associated_longform_target(const AppState& state,
                                                                           const std::string& session_id);
// Present only for the intent "manuscript_creation" (the member, else
// inside "taskHints").
Result<std::optional<ManuscriptCreationIntent>> manuscript_creation_intent(const AppState& state,
                                                                           const std::string& session_id);

// First answer wins: the target's folder (before the last "/") and kind; a
// long-form package tied to the session (no folder, article); a manuscript
// creation's save folder and platform; else none. Lookups that fail count
// as none.
std::optional<AuthoringBase> current_authoring_base(const InteractiveToolContext& ctx);

}  // namespace zarvo
