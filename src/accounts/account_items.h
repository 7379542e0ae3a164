// The rules read off an imported post, media item or comment: its id, whether
// a post is a video and carries a transcript, its transcription state, the
// counts of an account's stored items and the listing of a folder's ".json"
// entries. Nothing here writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The first non-blank text of "platformPostId", "noteId", "id", "url"; empty
// when none (always for an item that is no object).
std::string account_post_id(const Json& post);
// "mediaId", "id", "url", "src", "localPath".
std::string account_media_id(const Json& media);
// "commentId", "platformCommentId", "id", "url".
std::string account_comment_id(const Json& comment);

// A non-blank "transcript", "transcriptText" or "subtitle".
bool post_has_transcript(const Json& post);
// A non-blank "videoUrl", else a "media" item whose kind holds "video" or
// whose link holds ".mp4", ".m3u8" or "video".
bool post_is_video(const Json& post);
// None for a post that is no video; else "ready" with a transcript, "failed"
// when its status says so, "pending" otherwise.
std::optional<std::string> post_transcription_state(const Json& post);

// Whether a file name has the extension "json" exactly (not a bare ".json").
bool has_json_extension(const std::string& name);

// The entries of a folder whose name has the extension "json" exactly, in
// listing order; empty for a folder that cannot be listed.
std::vector<std::filesystem::path> list_json_files(const std::filesystem::path& folder);

int64_t count_account_posts(const std::filesystem::path& account_folder);
int64_t count_account_media(const std::filesystem::path& account_folder);
// The lengths of the "comments" arrays of the comments files together.
int64_t count_account_comments(const std::filesystem::path& account_folder);

}  // namespace zarvo
