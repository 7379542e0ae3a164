// The texts a turn adds to its reply: the answer after the agent saved a
// manuscript, the link to a manuscript project, Markdown link destinations
// and two texts joined by an empty line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct AppState;

// "已完成创作并保存为稿件。" with the title (first non-blank line without its
// leading "#"s, else the file stem), the file stem and the link.
std::string manuscript_saved_reply(std::string_view manuscript_path, std::string_view content);
// The reply with a "保存路径" link to the session's manuscript project folder
// when it has one that the reply does not already name.
std::string append_manuscript_save_path(AppState& state, const std::optional<std::string>& session_id,
                                        std::string reply);
// "<text>" trimmed, with ">" written as "%3E".
std::string markdown_link_target(std::string_view text);
// Both texts trimmed, joined by an empty line when both are there.
std::string join_trimmed_texts(std::string_view first, std::string_view second);

}  // namespace zarvo
