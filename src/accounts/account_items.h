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

#include "helpers/held_folder.h"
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

// The names of the entries of the folder `inner` beneath the account folder
// held whose name has the extension "json" exactly, in listing order, the
// folder reached with no link followed; empty for a folder that cannot be
// listed (a link in its place included).
std::vector<std::string> list_json_files(const HeldFolder& account_folder, const std::filesystem::path& inner);

int64_t count_account_posts(const HeldFolder& account_folder);
int64_t count_account_media(const HeldFolder& account_folder);
// The lengths of the "comments" arrays of the comments files together, each
// read beneath the account folder held: a link in a file's place is not read.
int64_t count_account_comments(const HeldFolder& account_folder);

}  // namespace zarvo
