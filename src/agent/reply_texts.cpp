// Reply texts of a turn.
#include "agent/reply_texts.h"

#include <filesystem>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "session/session_turn_facts.h"

namespace zarvo {

namespace {

std::string stem_or_whole(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? path : stem;
}

std::string first_heading_text(std::string_view content) {
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find('\n', start);
    std::string_view line = content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    line = trim_view(line);
    if (!line.empty()) {
      line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
      line = trim_view(line);
      if (!line.empty()) return std::string(line);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string markdown_link_target(std::string_view text) { return "<" + replace_all(trim_view(text), ">", "%3E") + ">"; }

std::string join_trimmed_texts(std::string_view first, std::string_view second) {
  std::string a = trim_text(first);
  std::string b = trim_text(second);
  if (!a.empty() && !b.empty()) return a + "\n\n" + b;
  return b.empty() ? a : b;
}

std::string manuscript_saved_reply(std::string_view manuscript_path, std::string_view content) {
  const std::string path = to_forward_slashes(manuscript_path);
  const std::string name = stem_or_whole(path);
  std::string title = first_heading_text(content);
  if (title.empty()) title = name;
  return "已完成创作并保存为稿件。\n\n- 标题：" + title + "\n- 稿件：[" + name + "](" +
         markdown_link_target("manuscripts://" + path) + ")";
}

std::string append_manuscript_save_path(AppState& state, const std::optional<std::string>& session_id,
                                        std::string reply) {
  if (!session_id) return reply;
  Result<std::optional<std::string>> project = session_authoring_project_path(state, *session_id);
  if (!project.ok() || !project.value()) return reply;
  const std::string path = to_forward_slashes(*project.value());
  const size_t slash = path.rfind('/');
  const std::string_view last = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // Only a project folder is linked; a file path is the manuscript itself.
  if (path.empty() || path.ends_with(".md") || last.find('.') != std::string_view::npos) return reply;
  const std::string link = "manuscripts://" + path;
  if (reply.find(link) != std::string::npos) return reply;
  return reply + "\n\n保存路径：[" + stem_or_whole(path) + "](" + markdown_link_target(link) + ")";
}

}  // namespace zarvo
