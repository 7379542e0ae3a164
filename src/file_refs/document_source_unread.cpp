// The reasons a document source's folder is not read.
#include "file_refs/document_source_unread.h"

#include <system_error>

#include "file_refs/document_source_seal.h"
#include "file_refs/file_confinement.h"
#include "helpers/folder_files.h"

namespace zarvo {

namespace fs = std::filesystem;

std::string unsealed_source_text(const std::optional<std::string>& seal) {
  if (!seal || seal->empty()) return kSourceAddedByEarlierVersionText;
  return kSourceLeadsElsewhereText;
}

std::optional<SourceFolderUnread> source_folder_unread(AppState& state, std::string_view source_id,
                                                       const fs::path& root,
                                                       const std::map<std::string, std::string>& seals) {
  if (root.empty()) return std::nullopt;
  const SourceFolderUnread gone{"找不到这个文件夹，没有读取", false};
  std::error_code ec;
  const fs::path real = fs::canonical(root, ec);
  const bool found_real = !ec && !real.empty();
  auto found = seals.find(std::string(source_id));
  std::optional<std::string> seal = found == seals.end() ? std::nullopt : std::optional<std::string>(found->second);
  const auto read = [&] {
    return found_real && (real_path_in_workspace(state, real) || document_source_seal_holds(seal, source_id, real));
  };
  fs::path named = root.lexically_normal();
  if (!named.has_filename()) named = named.parent_path();
  // A folder named in the workspace is looked at with no link followed: a
  // link the agent's commands left there, or on the way, tells nothing of
  // where it leads.
  if (named.is_absolute() && real_path_in_workspace(state, named)) {
    if (!entry_at_real_path(named)) return gone;
    if (read()) return std::nullopt;
    return SourceFolderUnread{unsealed_source_text(seal), true};
  }
  if (read()) return std::nullopt;
  // Outside, gone is said only of the person's own pick, the one the seal
  // holds for; of any other folder the reason is the same whether or not
  // something stands at its name, so an entry the agent's commands wrote
  // learns nothing of the person's folders.
  if (!found_real && named.is_absolute() && document_source_seal_holds(seal, source_id, named)) return gone;
  return SourceFolderUnread{unsealed_source_text(seal), true};
}

}  // namespace zarvo
