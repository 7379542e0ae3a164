// Recorded folders of the knowledge base reached beneath the held folder.
#include "knowledge/held_knowledge_paths.h"

#include <sys/stat.h>

#include "core/atomic_file.h"
#include "file_refs/file_confinement.h"
#include "helpers/subject_rules.h"
#include "helpers/text_paths.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<fs::path> recorded_path_beneath(const HeldFolder& within, const fs::path& recorded) {
  if (recorded.empty() || !recorded.is_absolute()) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  const fs::path inner = recorded.lexically_normal().lexically_relative(within.path().lexically_normal());
  if (inner.empty() || inner == "." || !is_beneath_path(inner))
    return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  return inner;
}

namespace {

bool is_link(const HeldFolder& within, const fs::path& inner) {
  std::optional<struct stat> there = within.entry(inner);
  return there && S_ISLNK(there->st_mode);
}

}  // namespace

Status refuse_linked_note_place(const HeldFolder& knowledge, const std::string& note_id) {
  const std::optional<std::string> name = note_folder_name(note_id, std::nullopt);
  for (const char* platform : kNotePlatformFolders) {
    if (is_link(knowledge, platform)) return link_in_place_refusal(knowledge.shown(platform));
    for (const std::string& folder : {note_id, name.value_or(note_id)}) {
      if (!is_plain_folder_name(folder)) continue;
      for (const fs::path& inner : {fs::path(platform) / folder, fs::path(platform) / folder / "meta.json"})
        if (is_link(knowledge, inner)) return link_in_place_refusal(knowledge.shown(inner));
    }
  }
  return ok_status();
}

}  // namespace zarvo
