// Writing an author's meta.json and profile.md for a note import.
#include "knowledge/knowledge_author_folder.h"

#include <system_error>

#include "file_refs/file_confinement.h"
#include "knowledge/knowledge_folder_guard.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<std::optional<KnowledgeAuthorLink>> record_knowledge_author(const fs::path& knowledge_dir,
                                                                   const KnowledgeEntryIngestRequest& request,
                                                                   std::string_view kind, std::string_view note_id,
                                                                   std::string_view author_name,
                                                                   const std::optional<std::string>& source_domain,
                                                                   std::string_view note_time) {
  auto facts = resolve_knowledge_author(request, kind, author_name, source_domain);
  if (!facts) return std::optional<KnowledgeAuthorLink>{};

  fs::path folder = knowledge_dir / "authors" / facts->id;
  // Checked before the folders are made and again after: a linked "authors"
  // folder must not lead the writes out of the knowledge folder.
  if (!lies_strictly_inside(folder, knowledge_dir)) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{ec.message()};
  if (!lies_strictly_inside(folder, knowledge_dir)) return Error{kOutsideAllowedFolders, ErrorKind::Refused};

  Json old_meta = read_json_file(folder / "meta.json").value_or(Json::object());
  KnowledgeAuthorFiles files = build_knowledge_author_files(*facts, request, kind, note_id, author_name, source_domain,
                                                            note_time, old_meta, now_millis_text());
  ZARVO_TRY_STATUS(save_json_file(folder / "meta.json", files.meta));
  ZARVO_TRY_STATUS(write_text_file(folder / "profile.md", files.profile));
  return std::optional<KnowledgeAuthorLink>{files.link};
}

}  // namespace zarvo
