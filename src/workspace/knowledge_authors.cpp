// Reading the author folders of a space's knowledge folder.
#include "workspace/knowledge_authors.h"

#include <sys/stat.h>

#include <system_error>

#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace fs = std::filesystem;

std::vector<KnowledgeAuthorRecord> load_knowledge_authors(const fs::path& knowledge_dir) {
  return load_knowledge_authors(hold_folder_for_reads(knowledge_dir));
}

std::vector<KnowledgeAuthorRecord> load_knowledge_authors(const HeldFolder& knowledge_dir) {
  std::vector<KnowledgeAuthorRecord> authors;
  const HeldFolder authors_dir = held_subfolder(knowledge_dir, "authors");
  for (const FolderEntry& entry : held_plain_entries(authors_dir)) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    auto meta = read_json_beneath(held_subfolder(authors_dir, entry.name), "meta.json");
    if (!meta) continue;
    const Json& m = *meta;
    std::string folder_name = utf8_lossy(entry.name);
    KnowledgeAuthorRecord r;
    r.id = folder_text_or(m, {"id"}, folder_name);
    r.type = folder_text_or(m, {"type"}, "knowledge-author");
    r.name = folder_text_or(m, {"name"}, folder_name);
    r.platform = folder_text_or(m, {"platform"}, "web");
    r.platform_user_id = folder_text(m, {"platformUserId", "platform_user_id"});
    r.handle = folder_text(m, {"handle"});
    r.profile_url = folder_text(m, {"profileUrl", "profile_url"});
    r.avatar_url = folder_text(m, {"avatarUrl", "avatar_url"});
    r.description = folder_text(m, {"description"});
    r.source_domain = folder_text(m, {"sourceDomain", "source_domain"});
    r.linked_note_ids = folder_text_list(m, {"linkedNoteIds", "linked_note_ids"});
    r.note_count =
        folder_integer(m, {"noteCount", "note_count"}).value_or(static_cast<int64_t>(r.linked_note_ids.size()));
    r.first_seen_at = folder_time(m, {"firstSeenAt", "first_seen_at"});
    r.latest_note_at = folder_text(m, {"latestNoteAt", "latest_note_at"});
    r.created_at = folder_time(m, {"createdAt", "created_at"});
    r.updated_at = folder_time(m, {"updatedAt", "updated_at"});
    r.folder_path = utf8_lossy(authors_dir.shown(entry.name).string());
    authors.push_back(std::move(r));
  }
  sort_by_text_descending(authors, &KnowledgeAuthorRecord::updated_at);
  return authors;
}

}  // namespace zarvo
