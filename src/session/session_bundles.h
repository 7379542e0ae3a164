// The session bundles in "session-bundles" of the data folder: one ".json"
// file per session holding the conversation as last sent to the model, and
// "index.json", the summaries of at most 200 bundles, oldest first; the last
// one is the "latest" session. Every operation takes the store file's path
// (the data folder is its folder) and reports failures as values.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "session/session_bundle_records.h"

namespace zarvo {

// The most bundles the index keeps; the oldest beyond it lose their file.
inline constexpr size_t kBundleIndexLimit = 200;

// "session-bundles" in the data folder, created when missing.
Result<std::filesystem::path> session_bundles_dir(const std::filesystem::path& store_path);
// The bundle file of a session (its legacy-named file taken over).
Result<std::filesystem::path> session_bundle_path(const std::filesystem::path& store_path,
                                                  const std::string& session_id);

// The written form of the first `count` messages of a list that a writer
// only appends to (a turn's history): a later write of the same list turns
// only the messages after them into text.
struct HeldBundleMessagesText {
  size_t count = 0;
  std::string text;
};
// Brings `held` up to the whole list (starting again when it covers more
// messages than the list has).
void hold_bundle_messages_text(const std::vector<Json>& messages, HeldBundleMessagesText& held);

// Writes the bundle, then puts its summary into the index and deletes the
// bundles that fell off the index.
Status write_session_bundle(const std::filesystem::path& store_path, const SessionRuntimeBundle& bundle);
// The same for a bundle whose messages are given apart (`bundle.messages`
// is not read): the same bytes, without a copy of the list.
// With `held`, the text of the messages it covers is taken from it and it
// is brought up to the whole list.
Status write_session_bundle_of(const std::filesystem::path& store_path, const SessionRuntimeBundle& bundle,
                               const std::vector<Json>& messages, HeldBundleMessagesText* held = nullptr);
// The written form of the bundle with `messages` in place of its own: what
// `record_text` writes for it; `held` as for `write_session_bundle_of`.
std::string session_bundle_text(const SessionRuntimeBundle& bundle, const std::vector<Json>& messages,
                                HeldBundleMessagesText* held = nullptr);
// The session's bundle; none when it has no bundle file.
Result<std::optional<SessionRuntimeBundle>> read_session_bundle(const std::filesystem::path& store_path,
                                                                const std::string& session_id);

// The createdAt of the session's bundle; none when it has no bundle file.
// Read from the file the first time; afterwards taken from what this process
// wrote or read for as long as the file is that version.
Result<std::optional<std::string>> session_bundle_created_at(const std::filesystem::path& store_path,
                                                             const std::string& session_id);
// Forgets the bundles' createdAt this process holds.
void forget_held_bundle_times();

// The index's summaries. A missing index is empty; one that does not parse is
// moved aside as "index.json.corrupt-<ms>" and rebuilt in memory from the
// bundle files (written back at the next index write).
Result<std::vector<SessionRuntimeBundleMeta>> load_session_bundle_index(const std::filesystem::path& store_path);
Status write_session_bundle_index(const std::filesystem::path& store_path,
                                  const std::vector<SessionRuntimeBundleMeta>& sessions);
// The summary of a bundle: its fields, and `summary` the one-line digest of
// the first user message's text content.
SessionRuntimeBundleMeta session_bundle_meta(const SessionRuntimeBundle& bundle);
// The same with `messages` in place of the bundle's own.
SessionRuntimeBundleMeta session_bundle_meta(const SessionRuntimeBundle& bundle, const std::vector<Json>& messages);
// Puts the bundle's summary into the list (replacing the session's or
// appending), sorts it oldest first and returns the session ids dropped over
// the limit.
std::vector<std::string> upsert_session_bundle_meta(std::vector<SessionRuntimeBundleMeta>& sessions,
                                                    const SessionRuntimeBundle& bundle);
// Drops every summary of the session; the index is written only when one was.
Status remove_session_bundle_index_entry(const std::filesystem::path& store_path, const std::string& session_id);

// The id trimmed; "latest" names the session of the index's last summary
// ("No session bundles found" when the index is empty).
Result<std::string> resolve_session_bundle_id(const std::filesystem::path& store_path, std::string_view session_id);
// The messages of the session's bundle; empty when it has none.
Result<std::vector<Json>> load_session_bundle(const std::filesystem::path& store_path, std::string_view session_id);

}  // namespace zarvo
