// Sealing a media job's local references at creation, and the gate its runs
// read them through.
#include "media_runtime/job_reference_seals.h"

#include <map>
#include <system_error>

#include "app_state/workspace.h"
#include "file_refs/asset_url.h"
#include "file_refs/file_confinement.h"
#include "helpers/record_path.h"
#include "media_providers/reference_file_gate.h"
#include "records/credential_protect.h"
#include "session/session_attachment_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSealPurpose = "jobref01";
// Far past any request's references; a deeper or larger one is not walked on.
constexpr int kMostDepth = 8;
constexpr size_t kMostTexts = 4096;
constexpr size_t kMostPathBytes = 4096;

// The workspace's folder as stored and as its real path: a record may spell
// a place inside by either.
struct WorkspaceRoots {
  fs::path named;
  fs::path real;
};

std::optional<WorkspaceRoots> roots_of(AppState& state) {
  auto root = workspace_root(state);
  if (!root.ok()) return std::nullopt;
  std::error_code ec;
  fs::path real = fs::canonical(*root, ec);
  if (ec) return std::nullopt;
  return WorkspaceRoots{*root, real};
}

// The place beneath the workspace's real folder that `text` names, if it
// names one inside.
std::optional<fs::path> inside_place(const WorkspaceRoots& roots, std::string_view text) {
  for (const fs::path* root : {&roots.named, &roots.real})
    if (auto relative = record_path_inside(*root, text); relative.ok()) return roots.real / *relative;
  return std::nullopt;
}

std::string sealed_key(const fs::path& path) { return path.lexically_normal().string(); }

void collect_texts(const Json& value, int depth, std::vector<std::string>& out) {
  if (depth > kMostDepth || out.size() >= kMostTexts) return;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!text.empty() && text.size() <= kMostPathBytes) out.push_back(text);
  } else if (value.is_array() || value.is_object()) {
    for (const auto& item : value) collect_texts(item, depth + 1, out);
  }
}

}  // namespace

void seal_job_references(AppState& state, Json& request, const ReferenceFileGate& creation_gate) {
  if (!request.is_object()) return;
  request.erase(kJobReferenceSealsMember);
  const auto roots = roots_of(state);
  std::vector<std::string> texts;
  collect_texts(request, 0, texts);
  Json seals = Json::object();
  for (const std::string& text : texts) {
    if (!is_record_path_spelling(text) || (roots && inside_place(*roots, text))) continue;
    auto path = asset_url_to_local_path(text);
    if (!path || !path->is_absolute() || !creation_gate) continue;
    auto real = creation_gate(*path);
    if (!real.ok()) continue;
    // Both the spelling the run names and the real path the opened file is
    // judged at again.
    for (const fs::path& kept : {*path, *real}) {
      const std::string key = sealed_key(kept);
      std::string tag = credential_keyed_tag(kSealPurpose, key);
      if (!tag.empty()) seals[key] = std::move(tag);
    }
  }
  if (!seals.empty()) request[kJobReferenceSealsMember] = std::move(seals);
}

ReferenceFileGate job_reference_gate(AppState& state, const Json& request) {
  std::map<std::string, std::string> seals;
  if (request.is_object())
    if (auto found = request.find(kJobReferenceSealsMember); found != request.end() && found->is_object())
      for (const auto& [key, tag] : found->items())
        if (tag.is_string()) seals.emplace(key, tag.get<std::string>());
  const ReferenceFileGate confined = workspace_file_gate(state, attachment_search_folders(state).folders);
  return [&state, seals = std::move(seals), confined](const fs::path& path) -> Result<fs::path> {
    const Error outside{kRecordPathOutsideText, ErrorKind::Refused};
    const auto roots = roots_of(state);
    std::error_code ec;
    if (roots)
      if (auto place = inside_place(*roots, path.string())) {
        // A place inside leads only where the workspace lies (a folder the
        // person trusted a link to among it): a link the agent made there
        // toward a file outside leads nowhere. What is opened is judged
        // again where it lies.
        const fs::path real = fs::weakly_canonical(*place, ec);
        if (ec || !real_path_in_workspace(state, real)) return outside;
        return confined(*place);
      }
    const std::string key = sealed_key(path);
    if (auto seal = seals.find(key);
        path.is_absolute() && seal != seals.end() && credential_keyed_tag_holds(kSealPurpose, key, seal->second))
      return confined(path);
    // The real path of a place inside, as the opened file is judged again:
    // one with no link on its way that lies in the workspace.
    const fs::path real = fs::weakly_canonical(path, ec);
    if (!ec && path.is_absolute() && real == path.lexically_normal() && real_path_in_workspace(state, real))
      return confined(path);
    return outside;
  };
}

}  // namespace zarvo
