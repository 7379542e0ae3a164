// The account block of the runtime prompt.
#include "accounts/brand_account_context.h"

#include <filesystem>
#include <vector>

#include "accounts/account_catalog.h"
#include "accounts/account_file_reads.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// The characters each file gives the block.
constexpr size_t kProfileChars = 9000;
constexpr size_t kSkillChars = 8000;
constexpr size_t kCandidatesChars = 4000;

}  // namespace

std::string truncate_with_marker(std::string_view text, size_t limit) {
  if (text_char_count(text) <= limit) return std::string(text);
  return std::string(text_char_prefix(text, limit)) + "\n...[truncated]";
}

std::optional<std::string> build_account_context_block(AppState& state) {
  auto catalog = read_account_catalog(state);
  if (!catalog.ok() || catalog->accounts.empty()) return std::nullopt;
  bool any_bound = false;
  for (const AccountSummary& account : catalog->accounts) any_bound = any_bound || account.bound_space_id.has_value();
  const AccountSummary* chosen = nullptr;
  for (const AccountSummary& account : catalog->accounts) {
    if (any_bound && !account.bound_space_id) continue;
    if (!chosen || account.updated_at >= chosen->updated_at) chosen = &account;
  }
  if (!chosen) return std::nullopt;
  // The account's files are the model's input: a link the agent's commands
  // left in place of the folder or of a file leads to nothing of the
  // person's, and a pipe or a huge file there holds up no turn.
  auto folder = held_account_folder(state, chosen->platform, chosen->id, false);
  if (!folder.ok() || !*folder) return std::nullopt;
  AccountFileReads reads{std::move(**folder), {}};
  const std::string profile = account_text_start(reads, "CreatorProfile.md", kProfileChars);
  const std::string skill = account_text_start(reads, "writing-style-skill/SKILL.md", kSkillChars);
  const std::string candidates = account_text_start(reads, "memory-candidates.json", kCandidatesChars);
  if (is_blank(profile) && is_blank(skill)) return std::nullopt;

  std::vector<std::string> lines{
      "## 当前品牌空间的渠道账号样本上下文",
      "- 平台: " + chosen->platform + "\n- 账号: " + chosen->username + "\n- 账号 ID: " +
          chosen->platform_user_id.value_or("") + "\n- 已导入历史内容: " + std::to_string(chosen->post_count) + " 条",
      "使用规则：",
      "- 该账号只作为当前品牌空间的平台内容样本，用于参考历史表达、选题和渠道反馈；不要把它当成品牌主档案。",
      "- 如果账号样本与 BrandProfile.md 或用户最新要求冲突，以品牌档案和用户最新要求为准。",
      "- 不要把账号历史内容全文塞进回答；只引用与当前任务有关的风格、禁区和证据。",
      "- 长期记忆只代表从账号历史中抽取的稳定偏好；如果用户现场表达了更新要求，以用户最新要求为准。"};
  auto section = [&](const std::string& text, const char* tag, size_t limit) {
    if (is_blank(text)) return;
    lines.push_back(std::string("<") + tag + ">");
    lines.push_back(truncate_with_marker(text, limit));
    lines.push_back(std::string("</") + tag + ">");
  };
  section(profile, "account_creator_profile_md", kProfileChars);
  section(skill, "account_writing_style_skill_md", kSkillChars);
  section(candidates, "account_memory_candidates_json", kCandidatesChars);
  return join_texts(lines, "\n");
}

std::optional<std::string> brand_account_sample_context(AppState& state) { return build_account_context_block(state); }

}  // namespace zarvo
