// The reasons a document source's folder is not read.
#include "file_refs/document_source_unread.h"

#include <system_error>

#include "file_refs/document_source_seal.h"
#include "file_refs/file_confinement.h"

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
  std::error_code ec;
  fs::path real = fs::canonical(root, ec);
  if (ec || real.empty()) return SourceFolderUnread{"找不到这个文件夹，没有读取", false};
  if (real_path_in_workspace(state, real)) return std::nullopt;
  auto found = seals.find(std::string(source_id));
  std::optional<std::string> seal = found == seals.end() ? std::nullopt : std::optional<std::string>(found->second);
  if (document_source_seal_holds(seal, source_id, real)) return std::nullopt;
  return SourceFolderUnread{unsealed_source_text(seal), true};
}

}  // namespace zarvo
