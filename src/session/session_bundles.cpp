// Bundle files and the bundle index. Each read-modify-write of the index runs
// under that index file's lock, and every file is replaced whole through a
// temporary file, so two turns ending together keep both their entries.
#include "session/session_bundles.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "app_state/file_lock_table.h"
#include "app_state/session_file_names.h"
#include "core/atomic_file.h"
#include "core/file_identity.h"
#include "core/runtime.h"
#include "session/held_file_copies.h"
#include "helpers/text_basics.h"
#include "json/json_write.h"
#include "logging/file_io.h"
#include "session/runtime_file_io.h"
#include "session/runtime_index_order.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndexName = "index.json";

std::string index_text(const std::vector<SessionRuntimeBundleMeta>& sessions) {
  return record_text(SessionRuntimeBundleIndex{sessions});
}

// The createdAt of the bundles this process wrote or read lately, and the
// bundle index, each with the version of the file it was taken from.
HeldFileCopies<std::string>& held_bundle_times() {
  static HeldFileCopies<std::string> held(64);
  return held;
}
HeldFileCopies<std::vector<SessionRuntimeBundleMeta>>& held_bundle_indexes() {
  static HeldFileCopies<std::vector<SessionRuntimeBundleMeta>> held(8);
  return held;
}

Status write_index_at(const fs::path& dir, const std::vector<SessionRuntimeBundleMeta>& sessions) {
  ZARVO_TRY_STATUS(write_file_replacing(dir / kIndexName, index_text(sessions)));
  held_bundle_indexes().hold(dir / kIndexName, regular_file_identity(dir / kIndexName), sessions);
  return ok_status();
}

// The index as stored; rebuilt from the bundle files when it does not parse.
// The rebuilt list is stored at once: with the broken file set aside, a later
// write would otherwise start from an empty index and every other bundle
// would drop out of it (and never be pruned). The caller holds the index lock.
Result<std::vector<SessionRuntimeBundleMeta>> load_index_locked(const fs::path& dir) {
  const fs::path index_path = dir / kIndexName;
  // Taken before the read: an index replaced meanwhile is read again later.
  const std::optional<FileIdentity> identity = regular_file_identity(index_path);
  if (auto held = held_bundle_indexes().find(index_path, identity)) return std::move(*held);
  ZARVO_TRY_ASSIGN(auto text, read_file_if_present(index_path));
  if (!text) return std::vector<SessionRuntimeBundleMeta>{};
  auto index = read_record_text<SessionRuntimeBundleIndex>(*text);
  if (index.ok()) {
    held_bundle_indexes().hold(index_path, identity, index->sessions);
    return std::move(index->sessions);
  }

  std::error_code ec;
  if (fs::exists(index_path, ec)) ZARVO_TRY_STATUS(move_aside_corrupt(index_path));

  // Sorted by name so the rebuilt order does not depend on the listing.
  std::vector<fs::path> files;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.filename() == kIndexName || path.extension() != ".json") continue;
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  std::vector<SessionRuntimeBundleMeta> rebuilt;
  for (const auto& path : files) {
    auto bundle_text = read_file_if_present(path);
    if (!bundle_text.ok() || !*bundle_text) continue;
    auto bundle = read_record_text<SessionRuntimeBundle>(**bundle_text);
    if (bundle.ok()) (void)upsert_session_bundle_meta(rebuilt, *bundle);
  }
  ZARVO_TRY_STATUS(write_index_at(dir, rebuilt));
  return rebuilt;
}

std::vector<std::string> upsert_bundle_meta(std::vector<SessionRuntimeBundleMeta>& sessions,
                                            SessionRuntimeBundleMeta meta) {
  auto same = std::find_if(sessions.begin(), sessions.end(),
                           [&](const SessionRuntimeBundleMeta& m) { return m.session_id == meta.session_id; });
  if (same != sessions.end()) *same = std::move(meta);
  else sessions.push_back(std::move(meta));
  std::vector<std::string> dropped;
  for (auto& old : sort_and_cap_runtime_index(sessions, kBundleIndexLimit))
    dropped.push_back(std::move(old.session_id));
  return dropped;
}

}  // namespace

Result<fs::path> session_bundles_dir(const fs::path& store_path) {
  return session_data_subdir(store_path, "session-bundles");
}

Result<fs::path> session_bundle_path(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_bundles_dir(store_path));
  return session_runtime_file_path(dir, session_id, "json");
}

SessionRuntimeBundleMeta session_bundle_meta(const SessionRuntimeBundle& bundle) {
  return session_bundle_meta(bundle, bundle.messages);
}

SessionRuntimeBundleMeta session_bundle_meta(const SessionRuntimeBundle& bundle, const std::vector<Json>& messages) {
  SessionRuntimeBundleMeta meta;
  meta.session_id = bundle.session_id;
  meta.created_at = bundle.created_at;
  meta.updated_at = bundle.updated_at;
  meta.protocol = bundle.protocol;
  meta.runtime_mode = bundle.runtime_mode;
  meta.model_name = bundle.model_name;
  meta.summary = first_user_message_summary(messages);
  meta.message_count = bundle.message_count;
  return meta;
}

std::vector<std::string> upsert_session_bundle_meta(std::vector<SessionRuntimeBundleMeta>& sessions,
                                                    const SessionRuntimeBundle& bundle) {
  return upsert_bundle_meta(sessions, session_bundle_meta(bundle));
}

void hold_bundle_messages_text(const std::vector<Json>& messages, HeldBundleMessagesText& held) {
  if (held.count > messages.size()) held = HeldBundleMessagesText{};
  for (size_t i = held.count; i < messages.size(); ++i) {
    if (i > 0) held.text.push_back(',');
    write_json_newline_indent(held.text, 2);
    write_json_pretty(held.text, messages[i], 2);
  }
  held.count = messages.size();
}

std::string session_bundle_text(const SessionRuntimeBundle& bundle, const std::vector<Json>& messages,
                                HeldBundleMessagesText* held) {
  SessionRuntimeBundle head;
  head.session_id = bundle.session_id;
  head.created_at = bundle.created_at;
  head.protocol = bundle.protocol;
  head.runtime_mode = bundle.runtime_mode;
  head.model_name = bundle.model_name;
  head.message_count = bundle.message_count;
  head.updated_at = bundle.updated_at;
  std::string text = record_text(head);
  if (messages.empty()) return text;
  // The head ends with the empty list and the closing line; the list is
  // written in their place as the record's layout writes a list there.
  constexpr std::string_view kEmptyListEnd = "]\n}";
  text.resize(text.size() - kEmptyListEnd.size());
  HeldBundleMessagesText local;
  HeldBundleMessagesText& list = held && held->count <= messages.size() ? *held : local;
  hold_bundle_messages_text(messages, list);
  text += list.text;
  write_json_newline_indent(text, 1);
  text += kEmptyListEnd;
  return text;
}

Status write_session_bundle(const fs::path& store_path, const SessionRuntimeBundle& bundle) {
  return write_session_bundle_of(store_path, bundle, bundle.messages);
}

Status write_session_bundle_of(const fs::path& store_path, const SessionRuntimeBundle& bundle,
                               const std::vector<Json>& messages, HeldBundleMessagesText* held) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_bundles_dir(store_path));
  ZARVO_TRY_ASSIGN(fs::path path, session_runtime_file_path(dir, bundle.session_id, "json"));
  // The bundle and the index are flushed to disk side by side; the bundle
  // goes in place first and the index only after it, so a failed bundle
  // leaves the index as it was.
  std::vector<std::string> dropped;
  {
    auto lock = lock_file_path(dir / kIndexName);
    // The bundle is staged on a thread of the blocking pool (kept between
    // writes) while the index is.
    std::optional<Result<StagedReplacement>> staged_bundle;
    Result<std::vector<SessionRuntimeBundleMeta>> sessions = Error{"session bundle index not read"};
    std::optional<Result<StagedReplacement>> staged_index;
    run_beside(
        [&] {
          staged_bundle = StagedReplacement::stage(path, session_bundle_text(bundle, messages, held), kRuntimeFileMode);
        },
        [&] {
          sessions = load_index_locked(dir);
          if (!sessions.ok()) return;
          dropped = upsert_bundle_meta(*sessions, session_bundle_meta(bundle, messages));
          staged_index = StagedReplacement::stage(dir / kIndexName, index_text(*sessions), kRuntimeFileMode);
        });
    ZARVO_TRY_ASSIGN(StagedReplacement bundle_file, std::move(*staged_bundle));
    ZARVO_TRY_STATUS(bundle_file.commit());
    held_bundle_times().hold(path, regular_file_identity(path), bundle.created_at);
    if (!sessions.ok()) return std::move(sessions).take_error();
    ZARVO_TRY_ASSIGN(StagedReplacement index_file, std::move(*staged_index));
    ZARVO_TRY_STATUS(index_file.commit());
    held_bundle_indexes().hold(dir / kIndexName, regular_file_identity(dir / kIndexName), std::move(*sessions));
  }
  for (const auto& id : dropped) {
    ZARVO_TRY_ASSIGN(fs::path dropped_path, session_bundle_path(store_path, id));
    (void)remove_file_if_present(dropped_path);
    (void)remove_file_if_present(legacy_session_runtime_file_path(dir, id, "json"));
  }
  return ok_status();
}

Result<std::optional<SessionRuntimeBundle>> read_session_bundle(const fs::path& store_path,
                                                                const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path path, session_bundle_path(store_path, session_id));
  // Taken before the read: a bundle replaced meanwhile is read again later.
  const std::optional<FileIdentity> identity = regular_file_identity(path);
  ZARVO_TRY_ASSIGN(auto text, read_file_if_present(path));
  if (!text) return std::optional<SessionRuntimeBundle>{};
  ZARVO_TRY_ASSIGN(SessionRuntimeBundle bundle, read_record_text<SessionRuntimeBundle>(*text));
  held_bundle_times().hold(path, identity, bundle.created_at);
  return std::optional<SessionRuntimeBundle>{std::move(bundle)};
}

Result<std::optional<std::string>> session_bundle_created_at(const fs::path& store_path,
                                                             const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path path, session_bundle_path(store_path, session_id));
  if (std::optional<std::string> held = held_bundle_times().find(path, regular_file_identity(path))) return held;
  ZARVO_TRY_ASSIGN(auto bundle, read_session_bundle(store_path, session_id));
  if (!bundle) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(bundle->created_at)};
}

void forget_held_bundle_times() {
  held_bundle_times().clear();
  held_bundle_indexes().clear();
}

Result<std::vector<SessionRuntimeBundleMeta>> load_session_bundle_index(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_bundles_dir(store_path));
  auto lock = lock_file_path(dir / kIndexName);
  return load_index_locked(dir);
}

Status write_session_bundle_index(const fs::path& store_path, const std::vector<SessionRuntimeBundleMeta>& sessions) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_bundles_dir(store_path));
  auto lock = lock_file_path(dir / kIndexName);
  return write_index_at(dir, sessions);
}

Status remove_session_bundle_index_entry(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_bundles_dir(store_path));
  auto lock = lock_file_path(dir / kIndexName);
  ZARVO_TRY_ASSIGN(auto sessions, load_index_locked(dir));
  size_t before = sessions.size();
  std::erase_if(sessions, [&](const SessionRuntimeBundleMeta& m) { return m.session_id == session_id; });
  if (sessions.size() == before) return ok_status();
  return write_index_at(dir, sessions);
}

Result<std::string> resolve_session_bundle_id(const fs::path& store_path, std::string_view session_id) {
  std::string id = trim_text(session_id);
  if (id != "latest") return id;
  ZARVO_TRY_ASSIGN(auto sessions, load_session_bundle_index(store_path));
  if (sessions.empty()) return Error{"No session bundles found", ErrorKind::NotFound};
  return sessions.back().session_id;
}

Result<std::vector<Json>> load_session_bundle(const fs::path& store_path, std::string_view session_id) {
  ZARVO_TRY_ASSIGN(std::string id, resolve_session_bundle_id(store_path, session_id));
  ZARVO_TRY_ASSIGN(auto bundle, read_session_bundle(store_path, id));
  if (!bundle) return std::vector<Json>{};
  return std::move(bundle->messages);
}

}  // namespace zarvo
