// Document source seals: a keyed tag of the id and the folder's real path.
#include "file_refs/document_source_seal.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "helpers/folder_files.h"
#include "records/credential_protect.h"
#include "records/document_source_record.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPurpose = "docsrc01";

std::string sealed_text(std::string_view source_id, const fs::path& real_root) {
  std::string text(source_id);
  text.push_back('\0');
  text += real_root.lexically_normal().string();
  return text;
}

}  // namespace

std::string document_source_seal(std::string_view source_id, const fs::path& real_root) {
  if (source_id.empty() || real_root.empty()) return std::string();
  return credential_keyed_tag(kPurpose, sealed_text(source_id, real_root));
}

bool document_source_seal_holds(const std::optional<std::string>& seal, std::string_view source_id,
                                const fs::path& real_root) {
  if (!seal || seal->empty() || source_id.empty() || real_root.empty()) return false;
  return credential_keyed_tag_holds(kPurpose, sealed_text(source_id, real_root), *seal);
}

std::map<std::string, std::string> load_document_source_seals(const fs::path& knowledge_dir) {
  return load_document_source_seals(hold_folder_for_reads(knowledge_dir));
}

std::map<std::string, std::string> load_document_source_seals(const HeldFolder& knowledge_dir) {
  std::map<std::string, std::string> seals;
  // Beneath the knowledge folder held, no link followed: the registry lies
  // where the agent's commands write.
  std::optional<Json> registry = read_json_beneath(knowledge_dir, "docs/sources.json", kMaxSpaceCatalogBytes);
  if (!registry) return seals;
  // A bare array of entries, or the array under "sources" of an older form.
  const Json* entries = registry->is_array() ? &*registry : nullptr;
  if (registry->is_object())
    if (auto it = registry->find("sources"); it != registry->end() && it->is_array()) entries = &*it;
  if (!entries) return seals;
  for (const Json& entry : *entries) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    if (id == entry.end() || !id->is_string() || seals.count(id->get<std::string>())) continue;
    auto seal = entry.find(kRootSealMember);
    seals.emplace(id->get<std::string>(), seal != entry.end() && seal->is_string() ? seal->get<std::string>() : "");
  }
  return seals;
}

std::map<std::string, std::string> load_document_source_seals(AppState& state) {
  return load_document_source_seals(app_folder_for_reads(state, "knowledge"));
}

std::optional<fs::path> admitted_source_folder(AppState& state, std::string_view source_id, const fs::path& root,
                                               const std::map<std::string, std::string>& seals) {
  std::error_code ec;
  fs::path real = fs::canonical(root, ec);
  if (ec || real.empty()) return std::nullopt;
  if (real_path_in_workspace(state, real)) return real;
  auto seal = seals.find(std::string(source_id));
  if (seal != seals.end() && document_source_seal_holds(seal->second, source_id, real)) return real;
  return std::nullopt;
}

std::vector<fs::path> admitted_document_source_folders(AppState& state) {
  auto sources =
      with_store(state, [](const AppStore& store) { return store_list<DocumentKnowledgeSourceRecord>(store); });
  std::vector<fs::path> folders;
  if (!sources.ok()) return folders;
  const std::map<std::string, std::string> seals = load_document_source_seals(state);
  for (const DocumentKnowledgeSourceRecord& source : *sources) {
    if (source.root_path.empty()) continue;
    if (auto real = admitted_source_folder(state, source.id, source.root_path, seals)) folders.push_back(*real);
  }
  return folders;
}

}  // namespace zarvo
