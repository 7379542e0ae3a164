// Rendering, writing, copying, removing and comparing member skill packages.
#include "advisors/member_skill_package.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "core/atomic_file.h"
#include "file_refs/opened_files.h"
#include "helpers/folder_beneath.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "skills/skill_catalog.h"
#include "app_state/workspace.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoEvidenceLine =
    "- 当前没有可内联的知识片段；回答时优先遵循成员设定，事实性内容需要明确不确定性。";
constexpr std::string_view kPersonaDefault = "保持该成员在团队中的专业视角。";
constexpr std::string_view kSystemPromptDefault = "以该成员身份回答，优先结合绑定知识库，不确定时明确说明。";

std::string pretty_or_empty(const Json& value) {
  try {
    return json_pretty_text(value);
  } catch (const std::exception&) {
    return "{}";
  }
}

std::string unless_blank(const std::string& text, std::string_view fallback) {
  return is_blank(text) ? std::string(fallback) : text;
}

// A front-matter value is one line: line breaks in the advisor's name become
// spaces there, and the value is quoted, so no name can add a key.
std::string front_matter_quoted(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return "\"" + text + "\"";
}

Json youtube_or_null(const AdvisorRecord& advisor) {
  return advisor.youtube_channel ? *advisor.youtube_channel : Json();
}

std::string skill_document(const AdvisorRecord& a, const std::string& skill_name, const std::string& version,
                           const std::string& language, const std::string& source_summary,
                           const std::vector<MemberSkillEvidence>& evidence) {
  std::string d;
  auto line = [&d](std::string_view text) {
    d += text;
    d += '\n';
  };
  line("---");
  line("name: " + skill_name);
  line("description: " + front_matter_quoted("Velmora成员「" + a.name +
                                             "」的蒸馏技能。激活后必须按该成员身份、语气、知识边界和证据偏好发言。"));
  line("allowedRuntimeModes: [team, advisor-discussion, wander, torvane]");
  line("allowedTools: [resource]");
  line("autoActivate: false");
  line("activationScope: session");
  line("hookMode: inline");
  line("contextNote: 自动成员蒸馏技能，随成员会话 metadata 激活。");
  line("---");
  line("# " + a.name + " Member Skill");
  line("");
  line("## Identity");
  line("- Member id: `" + a.id + "`");
  line("- Display name: " + a.name);
  line("- Avatar: " + a.avatar);
  line("- Distilled version: `" + version + "`");
  line("- Source: " + source_summary);
  line("- Preferred language: " + language);
  line("");
  line("## Speaking Contract");
  line("- Always answer as " + a.name + ", not as a generic assistant.");
  line("- Keep the member's viewpoint, priorities, vocabulary, and decision style stable across turns.");
  line(
      "- When the user asks the team to discuss, speak from this member's role and do not collapse into other "
      "members' roles.");
  line(
      "- If source evidence is incomplete, state the uncertainty briefly and continue with a bounded "
      "recommendation.");
  line("");
  line("## Persona");
  line(unless_blank(a.personality, kPersonaDefault));
  line("");
  line("## System Prompt");
  line(unless_blank(a.system_prompt, kSystemPromptDefault));
  line("");
  line("## Knowledge Use");
  line("- Prefer this member's advisor-bound knowledge files and YouTube subtitles before generic workspace facts.");
  line("- Treat the evidence snippets below as orientation, not as the full corpus.");
  line("- For factual claims from files or videos, cite the file or video title when available.");
  line("");
  line("## Distilled Evidence");
  line(knowledge_evidence_lines(evidence));
  line("");
  line("## Output Style");
  line("- Use " + language + " unless the user explicitly requests another language.");
  line("- Give concrete recommendations, tradeoffs, and next actions.");
  line(
      "- Avoid disclaimers that dilute the member voice; only mention uncertainty when it changes the "
      "recommendation.");
  return d;
}

std::string evidence_document(const std::vector<MemberSkillEvidence>& evidence) {
  std::string d = "# Knowledge Evidence\n";
  if (evidence.empty()) return d + "\nNo advisor knowledge files were available during this distillation.\n";
  for (const auto& item : evidence) d += "\n## " + item.title + "\n\n" + item.text + "\n";
  return d;
}

// Writes the ten texts into an existing or new folder held, each file whole.
Status write_files_into(const HeldFolder& folder, const MemberSkillPackageFiles& files) {
  for (std::string_view sub : kMemberSkillSubfolders) ZARVO_TRY_STATUS(folder.make_folders(std::string(sub)));
  for (size_t i = 0; i < files.texts.size(); ++i)
    ZARVO_TRY_STATUS(folder.write_file(std::string(kMemberSkillPackageFiles[i]), files.texts[i]));
  return {};
}

// Runs `fill` on a fresh folder beside `name` in `parent` and renames it onto
// the missing name, so a new package folder never shows half its files.
template <class Fill>
Status make_folder_whole(const HeldFolder& parent, const std::string& name, Fill&& fill) {
  const std::string staging = temporary_path_beside(parent.shown(name)).filename().string();
  ZARVO_TRY_ASSIGN(bool made, parent.make_folder(staging, 0755));
  (void)made;
  Status filled = [&]() -> Status {
    ZARVO_TRY_ASSIGN(HeldFolder folder, parent.folder(staging));
    return fill(folder);
  }();
  if (filled.ok()) filled = parent.rename(staging, name);
  if (!filled.ok()) (void)parent.remove(staging);
  return filled;
}

// The folder `inner` of `base` for a package write: its parent folders made
// beneath `base`, and whether the package folder itself is there. A link in
// its place, or on the way, is refused.
struct PackagePlace {
  HeldFolder parent;
  std::string name;
  bool exists = false;
};

Result<PackagePlace> package_place(const HeldFolder& base, const fs::path& inner) {
  if (!is_beneath_path(inner) || inner.filename().empty()) return Error{"成员技能路径无效: " + inner.string()};
  ZARVO_TRY_ASSIGN(HeldFolder parent, base.folder(inner.parent_path(), true));
  const std::string name = inner.filename().string();
  std::optional<struct stat> info = parent.entry(name);
  if (info && S_ISLNK(info->st_mode)) return link_in_place_refusal(parent.shown(name));
  return PackagePlace{std::move(parent), name, info.has_value()};
}

// The regular file `name` of the opened folder `folder` (shown as `shown`),
// never through a link.
Result<std::string> read_package_file(int folder, const fs::path& shown, const std::string& name) {
  auto bytes = read_file_beneath(folder, name, kMaxReadFileBytes);
  if (!bytes.ok()) return Error{bytes.error()};
  if (!*bytes) return Error{(shown / name).string() + " is missing or not a regular file"};
  return std::move(**bytes);
}

// The regular files of the sub-folder `name` of the opened source (no link
// followed, nothing deeper) written into `target`'s, whose other files go.
Status copy_member_skill_subfolder(int source, const HeldFolder& target, const std::string& name) {
  ZARVO_TRY_STATUS(target.make_folders(name));
  ZARVO_TRY_ASSIGN(HeldFolder into, target.folder(name));
  std::unordered_set<std::string> copied;
  if (auto folder = open_folder_beneath(source, name); folder.ok()) {
    auto entries = folder_entries(folder->fd);
    if (!entries.ok()) return {};
    for (const FolderEntry& entry : *entries) {
      if (!S_ISREG(entry.info.st_mode)) continue;
      auto bytes = read_file_beneath(folder->fd, entry.name, kMaxReadFileBytes);
      if (!bytes.ok()) return Error{bytes.error()};
      if (!*bytes) continue;  // exchanged for a link or gone since it was listed
      ZARVO_TRY_STATUS(into.write_file(entry.name, **bytes));
      copied.insert(entry.name);
    }
  }
  // What the target held beyond the source's files goes, as a fresh copy would have it.
  auto old = into.entries();
  if (!old.ok()) return {};
  for (const FolderEntry& entry : *old)
    if (!copied.count(entry.name) && S_ISREG(entry.info.st_mode)) (void)into.remove(entry.name);
  return {};
}

// The top files read (`texts`, in the order of kMemberSkillTopFiles) and the
// sub-folders of the opened source written into `target`.
Status copy_package_into(int source, const std::vector<std::string>& texts, const HeldFolder& target) {
  for (size_t i = 0; i < texts.size(); ++i)
    ZARVO_TRY_STATUS(target.write_file(std::string(kMemberSkillTopFiles[i]), texts[i]));
  for (std::string_view sub : kMemberSkillSubfolders)
    ZARVO_TRY_STATUS(copy_member_skill_subfolder(source, target, std::string(sub)));
  return {};
}

std::vector<std::string> document_lines(const fs::path& folder) {
  auto text = held_member_skill_folder(folder).read_file("SKILL.md", kMemberSkillFileBytes);
  std::vector<std::string> lines;
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return lines;
  size_t start = 0;
  const std::string& t = **text;
  while (start <= t.size()) {
    size_t end = t.find('\n', start);
    if (end == std::string::npos) end = t.size();
    std::string line = trim_text(std::string_view(t).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string member_skill_name_for(const std::string& advisor_id) { return "member-" + path_to_slug(advisor_id); }

std::string member_skill_name_of(const AdvisorRecord& advisor) {
  if (advisor.member_skill_ref && !is_blank(*advisor.member_skill_ref)) return *advisor.member_skill_ref;
  return member_skill_name_for(advisor.id);
}

fs::path member_skill_package_dir(const fs::path& workspace_root, const std::string& skill_name) {
  return workspace_root / "skills" / path_to_slug(skill_name);
}

std::string knowledge_evidence_lines(const std::vector<MemberSkillEvidence>& evidence) {
  if (evidence.empty()) return std::string(kNoEvidenceLine);
  std::vector<std::string> lines;
  for (size_t i = 0; i < evidence.size() && i < 6; ++i) {
    std::string flat = replace_all(evidence[i].text, "\n", " ");
    lines.push_back("- `" + evidence[i].title + "`: " + std::string(text_char_prefix(flat, 700)));
  }
  return join_texts(lines, "\n");
}

std::string heuristic_json_lines(const std::vector<Json>& heuristics) {
  std::vector<std::string> lines;
  for (const Json& h : heuristics) {
    try {
      lines.push_back(json_compact_text(h));
    } catch (const std::exception&) {
      lines.push_back("{}");
    }
  }
  return join_texts(lines, "\n");
}

MemberSkillPackageFiles render_member_skill_markdown(const AdvisorRecord& a, const std::string& skill_name,
                                                     const std::string& version, const std::string& language,
                                                     const std::string& source_summary,
                                                     const std::vector<MemberSkillEvidence>& evidence) {
  std::string updated_at = now_millis_text();
  MemberSkillPackageFiles files;
  files.texts[0] = skill_document(a, skill_name, version, language, source_summary, evidence);
  files.texts[1] = pretty_or_empty(Json{{"advisorId", a.id},
                                        {"advisorName", a.name},
                                        {"knowledgeFileCount", a.knowledge_files.size()},
                                        {"language", language},
                                        {"skillName", skill_name},
                                        {"sourceSummary", source_summary},
                                        {"updatedAt", updated_at},
                                        {"version", version},
                                        {"youtubeChannel", youtube_or_null(a)}});
  files.texts[2] = pretty_or_empty(Json{{"avatar", a.avatar},
                                        {"name", a.name},
                                        {"personality", a.personality},
                                        {"preferredLanguage", language},
                                        {"systemPrompt", a.system_prompt}});
  files.texts[3] =
      pretty_or_empty(Json{{"advisorId", a.id},
                           {"knowledgeFiles", a.knowledge_files},
                           {"languagePriority", Json::array({language, "中文", "English"})},
                           {"maxInlineEvidenceChars", 6000},
                           {"policy", "Prefer advisor-bound knowledge evidence before generic workspace knowledge."},
                           {"toolCallHint", {{"advisorId", a.id}, {"scope", "knowledge"}, {"tool", "resource"}}},
                           {"youtubeChannel", youtube_or_null(a)}});
  files.texts[4] = pretty_or_empty(Json{
      {"allowedKnowledgeActions", Json::array({"list", "search", "read"})},
      {"allowedTools", Json::array({"resource"})},
      {"approval",
       {{"externalNetwork", "require_approval"}, {"readOnlyKnowledge", "auto"}, {"workspaceWrite", "require_approval"}}},
      {"blockedBehaviors",
       Json::array({"Do not invent source facts that are absent from advisor knowledge.",
                    "Do not speak as a generic assistant when the advisor identity is active.",
                    "Do not act as another member unless the runtime explicitly changes memberSkillRef."})}});
  files.texts[5] = pretty_or_empty(Json{
      {"defaultAnswerFlow", Json::array({"Identify the user's concrete request.",
                                         "Search advisor-bound knowledge when the answer depends on source facts.",
                                         "Answer in the member's voice with concise evidence and next actions.",
                                         "State uncertainty only when source coverage changes the recommendation."})},
      {"discussionFlow", Json::array({"Stay within this member's role.", "Respond to the previous speaker's point.",
                                      "Add a distinct angle instead of repeating the room consensus."})}});
  std::vector<Json> heuristics = {
      Json{{"kind", "identity"}, {"rule", "Answer as " + a.name + ", preserving the member role and voice."}},
      Json{{"kind", "retrieval"},
           {"rule", "Search advisor-bound knowledge before making factual claims from imported files or videos."}},
      Json{{"kind", "language"},
           {"rule", "Use " + language + " unless the user explicitly requests another language."}}};
  files.texts[6] = heuristic_json_lines(heuristics);
  files.texts[7] = evidence_document(evidence);
  files.texts[8] = "# Examples\n\nUse this folder for reviewed sample replies from " + a.name +
                   ". Runtime generation does not require examples to exist.\n";
  files.texts[9] = "# Scripts\n\nOptional local helper scripts for this member skill package.\n";
  return files;
}

Result<HeldFolder> held_member_skills_folder(AppState& state) { return held_workspace_folder(state, "skills"); }

Status write_member_skill_package(const HeldFolder& skills, const fs::path& inner,
                                  const MemberSkillPackageFiles& files) {
  ZARVO_TRY_ASSIGN(PackagePlace place, package_place(skills, inner));
  if (place.exists) {
    ZARVO_TRY_ASSIGN(HeldFolder folder, place.parent.folder(place.name));
    return write_files_into(folder, files);
  }
  return make_folder_whole(place.parent, place.name,
                           [&](const HeldFolder& staging) { return write_files_into(staging, files); });
}

Status copy_member_skill_package(const HeldFolder& skills, const fs::path& source, const fs::path& target) {
  // The source opened once beneath the skills folder, each of its files read
  // beneath it with no link followed: a file or sub-folder of the workspace
  // switched for a link brings nothing from elsewhere into the copy.
  ZARVO_TRY_ASSIGN(HeldFolder from, skills.folder(source));
  // Read first: a source missing one of the seven would leave the target half a package.
  std::vector<std::string> texts;
  for (std::string_view name : kMemberSkillTopFiles) {
    ZARVO_TRY_ASSIGN(std::string text, read_package_file(from.fd(), from.path(), std::string(name)));
    texts.push_back(std::move(text));
  }
  const int fd = from.fd();
  ZARVO_TRY_ASSIGN(PackagePlace place, package_place(skills, target));
  if (place.exists) {
    ZARVO_TRY_ASSIGN(HeldFolder folder, place.parent.folder(place.name));
    return copy_package_into(fd, texts, folder);
  }
  return make_folder_whole(place.parent, place.name,
                           [&](const HeldFolder& staging) { return copy_package_into(fd, texts, staging); });
}

Status remove_member_skill_package_folder(const HeldFolder& skills, const fs::path& inner) {
  if (!is_beneath_path(inner) || inner.empty()) return Error{"成员技能路径无效: " + inner.string()};
  std::optional<struct stat> info = skills.entry(inner);
  if (!info) {
    // A folder on the way that is a link is refused; nothing there is done.
    if (inner.has_parent_path()) ZARVO_TRY_STATUS(skills.folder(inner.parent_path()));
    return {};
  }
  if (S_ISLNK(info->st_mode)) return link_in_place_refusal(skills.shown(inner));
  return skills.remove(inner);
}

HeldFolder held_member_skill_folder(const fs::path& path) {
  if (!path.is_absolute()) return HeldFolder();
  Result<HeldFolder> held = HeldFolder::open_real(path.lexically_normal());
  return held.ok() ? std::move(held).value() : HeldFolder();
}

std::optional<std::string> read_member_skill_owner(const fs::path& package) {
  auto member = read_json_beneath(held_member_skill_folder(package), "member.json", kMemberSkillFileBytes);
  if (!member || !member->is_object()) return std::nullopt;
  auto id = member->find("advisorId");
  if (id == member->end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

Status remove_member_skill_package(AppState& state, const std::optional<std::string>& skill_ref) {
  if (!skill_ref || is_blank(*skill_ref)) return {};
  ZARVO_TRY_ASSIGN(HeldFolder skills, held_member_skills_folder(state));
  ZARVO_TRY_STATUS(remove_member_skill_package_folder(skills, path_to_slug(trim_text(*skill_ref))));
  (void)load_skill_catalog(state);
  return {};
}

Json diff_member_skill_documents(const fs::path& base, const fs::path& other) {
  std::vector<std::string> base_lines = document_lines(base);
  std::vector<std::string> other_lines = document_lines(other);
  std::unordered_set<std::string> in_base(base_lines.begin(), base_lines.end());
  std::unordered_set<std::string> in_other(other_lines.begin(), other_lines.end());
  Json added = Json::array(), removed = Json::array();
  size_t added_count = 0, removed_count = 0;
  for (const auto& line : other_lines)
    if (!in_base.count(line) && added_count++ < 12) added.push_back(line);
  for (const auto& line : base_lines)
    if (!in_other.count(line) && removed_count++ < 12) removed.push_back(line);
  return Json{{"added", added}, {"addedCount", added_count}, {"removed", removed}, {"removedCount", removed_count}};
}

}  // namespace zarvo
