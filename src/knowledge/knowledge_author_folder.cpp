// Writing an author's meta.json and profile.md for a note import.
#include "knowledge/knowledge_author_folder.h"

#include <sys/stat.h>

#include <system_error>

#include "core/atomic_file.h"
#include "file_refs/file_confinement.h"
#include "helpers/text_paths.h"
#include "json/json_write.h"
#include "knowledge/knowledge_folder_guard.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<std::optional<KnowledgeAuthorLink>> record_knowledge_author(const HeldFolder& knowledge,
                                                                   const KnowledgeEntryIngestRequest& request,
                                                                   std::string_view kind, std::string_view note_id,
                                                                   std::string_view author_name,
                                                                   const std::optional<std::string>& source_domain,
                                                                   std::string_view note_time) {
  auto facts = resolve_knowledge_author(request, kind, author_name, source_domain);
  if (!facts) return std::optional<KnowledgeAuthorLink>{};
  // The id is made file-safe: one plain name.
  if (facts->id.empty() || facts->id == "." || facts->id == ".." || facts->id.find('/') != std::string::npos)
    return Error{kOutsideAllowedFolders, ErrorKind::Refused};

  // Made and written beneath the knowledge folder held: a link in place of
  // "authors", of the author's folder or of its files is refused, never
  // followed.
  ZARVO_TRY_ASSIGN(HeldFolder folder, knowledge.folder(fs::path("authors") / facts->id, true));
  for (const char* name : {"meta.json", "profile.md"})
    if (std::optional<struct stat> there = folder.entry(name); there && S_ISLNK(there->st_mode))
      return link_in_place_refusal(folder.shown(name));
  auto old_text = folder.read_file("meta.json", kMaxReadFileBytes);
  std::optional<Json> old_parsed = old_text.ok() && *old_text ? parse_json_value(**old_text) : std::optional<Json>();
  Json old_meta = old_parsed.value_or(Json::object());
  KnowledgeAuthorFiles files = build_knowledge_author_files(*facts, request, kind, note_id, author_name, source_domain,
                                                            note_time, old_meta, now_millis_text());
  ZARVO_TRY_STATUS(folder.write_file("meta.json", json_pretty_text(files.meta)));
  ZARVO_TRY_STATUS(folder.write_file("profile.md", files.profile));
  return std::optional<KnowledgeAuthorLink>{files.link};
}

}  // namespace zarvo
