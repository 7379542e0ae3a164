// What a note import does to its author's folder, as pure functions: whether
// the note has an author at all, the author's stable id and platform, and
// the new meta.json and profile.md built from the entry and the old
// meta.json. The caller reads the old file and writes the new ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

// False for a blank name and for the placeholders that name no one
// ("未知", "原文链接", "手动导入", "文本摘录"), blanks around them included.
bool names_knowledge_author(std::string_view author_name);

// "author-", the first 48 characters of the file-safe form of `identity_key`,
// "-" and 16 lower-case hex digits of SipHash-1-3 (zero keys) over the key's
// bytes and one 0xFF byte. Stored in folder names and notes: never change it.
std::string knowledge_author_id_from_key(std::string_view identity_key);

// The platform key of a source domain and profile address: the first of the
// known platform domains found (as a plain substring, ASCII letters
// lower-cased) in "<domain> <profile url>", else "web".
std::string knowledge_author_platform(std::string_view source_domain, std::string_view profile_url);

// The facts of an entry's author that decide where it is filed.
struct KnowledgeAuthorFacts {
  std::string id;
  std::string platform;
  std::optional<std::string> profile_url;
  std::optional<std::string> platform_user_id;
};

// The author of an entry of `kind` named `author_name`, or none when the name
// names no one. `source_domain` is the note's, as the note import derived it.
std::optional<KnowledgeAuthorFacts> resolve_knowledge_author(const KnowledgeEntryIngestRequest& request,
                                                             std::string_view kind, std::string_view author_name,
                                                             const std::optional<std::string>& source_domain);

// What the note import records of its author.
struct KnowledgeAuthorLink {
  std::string id;
  std::optional<std::string> profile_url;
  std::optional<std::string> avatar_url;
  std::optional<std::string> description;

  bool operator==(const KnowledgeAuthorLink&) const = default;
};

// The author folder's new files and the link handed back to the note import.
struct KnowledgeAuthorFiles {
  Json meta;            // the sixteen keys of meta.json
  std::string profile;  // profile.md, without a final line feed
  KnowledgeAuthorLink link;
};

// Links note `note_id` (taken at `note_time`) to the author and builds the
// folder's files from the entry and the old meta.json (any value; what is no
// object counts as empty). `now` is the update time in milliseconds as text.
KnowledgeAuthorFiles build_knowledge_author_files(const KnowledgeAuthorFacts& facts,
                                                  const KnowledgeEntryIngestRequest& request, std::string_view kind,
                                                  std::string_view note_id, std::string_view author_name,
                                                  const std::optional<std::string>& source_domain,
                                                  std::string_view note_time, const Json& old_meta,
                                                  std::string_view now);

}  // namespace zarvo
