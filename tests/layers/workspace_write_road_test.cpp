// Every write, replacement, move and removal the app makes in the workspace,
// and every read, listing and status call there too, goes beneath the
// folder it holds open (`HeldFolder`, src/helpers/held_folder.h): a link the
// agent's commands leave in place of an app folder or one of its entries is
// refused there, never followed, so it can neither have the app write
// through it nor read a file of the person's and hand it on. The calls that
// create, write, move, remove, open, read, list or stat a file or folder by
// its name (the standard library's, POSIX's and our own wrappers of them)
// stand only in the held folder's home and in the files listed below, each
// with its reason:
//   - "data": reaches only the data folder (or the program's own files),
//     which no confined run sees;
//   - "system": /proc, /dev/null, the program's cgroups;
//   - "private": a private temporary folder the app made itself;
//   - "person": a folder the person picked in the window, or their download
//     folder, never the workspace;
//   - "probe": zarvo_runtime_probe, a program of its own;
//   - "root": the workspace base or a space's root itself, by its name: the
//     person's choice, in folders no confined run writes;
//   - "wrapper": the definition of a by-name wrapper, whose callers are
//     rows of their own;
//   - "read": opens a named file only to read it (what judges it is said).
// No workspace writer or reader has a row: each goes beneath the held folder.
// The check fails on a by-name call in a file with no row, and on a row
// whose file makes none any more (or is gone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::SourceFile;
using testing::without_comments;

// The held folder's home: it opens "/" once and everything else beneath
// the descriptors it holds.
const std::set<std::string> kHome = {
    "helpers/held_folder.h",
    "helpers/held_folder.cpp",
};

// clang-format off
const std::map<std::string, std::string> kByNameFiles = {
    {"advisors/advisor_template_record.cpp", "data: the program's own advisor templates, read from its resource folders (beside the executable, installed, or the checkout it was built from)"},
    {"ai_model_manager/model_config_file.cpp", "data: model-config.json beside the store"},
    {"app_state/home_lock.cpp", "data: the data folder's lock file"},
    {"app_state/session_file_names.cpp", "data: the session files' earlier names"},
    {"app_state/session_files.cpp", "data: the session files"},
    {"app_state/session_index_cache.cpp", "data: the session index"},
    {"app_state/session_store.cpp", "data: unreadable session files moved aside"},
    {"app_state/store_journal.cpp", "data: the store's journal"},
    {"app_state/store_load.cpp", "data: an unreadable store moved aside"},
    {"app_state/store_save.cpp", "data: the store file"},
    {"app_state/store_temporaries.cpp", "data: the data folder's listed folders opened for their stale temporaries (the workspace's are swept beneath the held root)"},
    {"app_state/workspace.cpp", "root: a space's root made and opened by its name (the person's choice, in a folder no confined run writes), the spaces folder and each space's .zarvo made with a plain mkdir that follows no link; the data folder; the app folders go beneath the held root"},
    {"app_state/workspace_lock.cpp", "root: a space's root made and opened by its name (the person's choice) for its lock; its .zarvo and the lock file go beneath it held, no link followed"},
    {"app_state/workspace_root_standing.cpp", "root: a held space root opened by its name (the person's choice) only to be handed out as the held folder once its device and inode are the ones held; nothing made"},
    {"assistant_core/daemon_token.cpp", "data: the daemon's token file"},
    {"auth/auth_cache_file.cpp", "data: the sign-in cache"},
    {"auth/auth_cache_writer.cpp", "data: the sign-in cache"},
    {"bin/zarvo_runtime_probe/app_launch.cpp", "probe: its run folders and logs"},
    {"bin/zarvo_runtime_probe/daemon_client.cpp", "probe: its output files"},
    {"bin/zarvo_runtime_probe/live_home.cpp", "probe: the node program on its PATH and the MCP server it starts, its own files"},
    {"bin/zarvo_runtime_probe/live_run.cpp", "probe: its output files"},
    {"bin/zarvo_runtime_probe/live_wander.cpp", "probe: its output files"},
    {"bin/zarvo_runtime_probe/probe_child_process.cpp", "probe: /dev/null for its children"},
    {"bin/zarvo_runtime_probe/probe_json.cpp", "probe: its output files"},
    {"bin/zarvo_runtime_probe/probe_roots.cpp", "probe: its output root"},
    {"bin/zarvo_runtime_probe/real_session_review.cpp", "probe: its review files"},
    {"bin/zarvo_runtime_probe/scenario_runner.cpp", "probe: its scenario folders"},
    {"bin/zarvo_runtime_probe/scenarios_creation.cpp", "probe: its scenario folders"},
    {"bin/zarvo_runtime_probe/source_modules.cpp", "probe: the runtime modules of the program's source tree"},
    {"bin/zarvo_runtime_probe/stored_bundles.cpp", "probe: its output files"},
    {"chat/chat_attachment_staging.cpp", "data: the picked picture's own copy and an inline attachment's bytes in the data folder's tmp (the .zarvo staging goes beneath the held root)"},
    {"cli_runtime/cli_execution_snapshot.cpp", "read: an execution's log in the data folder"},
    {"cli_runtime/cli_process.cpp", "data: a command's log files"},
    {"cli_runtime/detector.cpp", "read: the PATH folders and the command environments' bin listed for the names of their programs and whether each is executable (names only; a program is judged as the file opened when it runs)"},
    {"cli_runtime/environment_store.cpp", "data: the folder of command environments made and opened by its name in the data folder (no link followed at its name); each environment's root, bin and node_modules/.bin go beneath it held (the agent's commands write in them)"},
    {"cli_runtime/escalations.cpp", "read: a virtual environment's pyvenv.cfg looked at only to word the refusal of its program (nothing is granted either way)"},
    {"cli_runtime/executor.cpp", "data: the pinned programs' folder"},
    {"cli_runtime/path_env.cpp", "read: the home's node and python folders and a prefix's lib looked at for their names only, to build a run's PATH and PYTHONPATH"},
    {"cli_runtime/person_git_identity.cpp", "read: the person's own git configuration files ($XDG_CONFIG_HOME/git/config, ~/.gitconfig) for user.name and user.email alone; no workspace is the home or a folder holding it (app_state/workspace_choice.h), so no confined run writes them"},
    {"cli_runtime/program_identity.cpp", "read: a command's program reached as the kernel reaches it (kernel_path) and digested for its card; one in a folder the sandbox writes is never granted beyond once"},
    {"cli_runtime/run_home.cpp", "data: a granted run's own home in the data folder, made exclusively and removed once the run ends (a link the run left inside goes as the link; the folder holding the homes is bound into no run)"},
    {"cli_runtime/sandbox.cpp", "data: a run's log files and their folder in the data folder; root: the active space's root looked at by its name (the person's choice) before its .zarvo is made beneath it held"},
    {"cli_runtime/sandbox_read_paths.cpp", "read: /proc and the system's mount table, the system's module folders, and a command's script's \"#!\" line (256 bytes) as the kernel reads it to start it, to name what the run may read"},
    {"cli_runtime/verify.cpp", "data: an execution's log in the data folder; a verification rule's product is looked at from \"/\" with no link followed (entry_at_real_path)"},
    {"commands/advisors/advisor_knowledge_channels.cpp", "person: the files and folders the person picked for a member's knowledge (or a caller listed), walked by name for their names only with no link below them followed; each file is then opened through open_caller_named_file, which refuses a link in the workspace on its way"},
    {"commands/assistant_daemon/weixin_login.cpp", "data: the WeChat sidecar's state folder in the data folder, walked with no link followed"},
    {"commands/assistant_daemon/weixin_sidecar.cpp", "system: /dev/null for the sidecar"},
    {"commands/chat_sessions_wander/attachment_channels.cpp", "data: the attachments' private folder"},
    {"commands/chat_sessions_wander/base64_payload.cpp", "data: a decoded payload's private file"},
    {"commands/chat_sessions_wander/voice_channel.cpp", "data: a recording's private file"},
    {"commands/cli_runtime/cli_install_channel.cpp", "data: a command environment's folder opened by its name in the data folder, no link followed at its root; the download in its bin digested, renamed and made a program beneath it held, no link followed (the agent's commands write in it); a local package of the workspace looked at by its real path only to tell a folder from a file for the package manager"},
    {"commands/file_ops/file_channels.cpp", "person: the download folder; the file read is the one opened and judged"},
    {"commands/knowledge/knowledge_document_source_channels.cpp", "person: the folder the person picked in the window"},
    {"commands/knowledge/media_library_channels.cpp", "read: whether a video or its thumbnail is still there, looked at by name only to choose what to make a thumbnail of (the video then opened by open_confined_file, which judges it, and the still made beneath the held thumbnails folder); a package's bindings read beneath the package held"},
    {"commands/manuscripts/richpost/richpost_export_channels.cpp", "person: their download folder made for the save dialog; the archive and pictures go through the picked-target door, a card preview and the package's export folder beneath the package held"},
    {"commands/official/billing/payment_form.cpp", "data: the payment forms' private folder"},
    {"commands/official/official_settings_update.cpp", "data: model-config.json beside the store"},
    {"commands/plugin/plugin_channels.cpp", "data: a plugin's folder in the plugin home"},
    {"commands/plugin/plugin_contributions.cpp", "data: an installed plugin's skills and servers in the plugin home"},
    {"commands/plugin/plugin_install.cpp", "data: the plugin home; the folder or archive the person picked to install from looked at by name and its manifest read (the person's choice), its files copied beneath open_named_folder"},
    {"commands/plugin/plugin_marketplace.cpp", "data: the plugin home's marketplace copies"},
    {"commands/system/app_channels.cpp", "read: the opener's guard looks at the real path it resolved (a folder, or a regular file that is no program) before the desktop shows it; the knowledge guide among the program's own files"},
    {"commands/system/desktop_services.cpp", "system: /dev/null for the opener"},
    {"commands/torvane/rough_cut_render.cpp", "read: a clip's presence looked at by name only for the refusal's words; every clip is then opened beneath the workspace root (open_file_beneath), which judges what ffmpeg reads; the list and the cut beneath the package held"},
    {"core/atomic_file.cpp", "wrapper: write_file_atomic, write_file_synced, move_aside_corrupt, read_file_text"},
    {"core/atomic_file.h", "wrapper: write_file_atomic, write_file_synced, move_aside_corrupt, read_file_text"},
    {"core/file_identity.h", "wrapper: regular_file_identity, a file's version by its path (its callers, the data folder's session files, are rows of their own)"},
    {"core/paths.cpp", "wrapper: create_private_dirs (the folders on its way looked at as it makes them in the data folder)"},
    {"core/paths.h", "wrapper: create_private_dirs"},
    {"diagnostics/bundle_export.cpp", "data: the diagnostics bundle written in the data folder's exports"},
    {"document_parse/canonical_builder.cpp", "read: a document the indexer opened and judged, by its descriptor's name (`DocumentFile::read`), for a parser service's request"},
    {"document_parse/email_document.cpp", "read: an e-mail the indexer opened and judged, by its descriptor's name (`DocumentFile::read`)"},
    {"document_parse/image_codec.cpp", "read: a picture the caller opened and judged, by its descriptor's name"},
    {"document_parse/text_forms.cpp", "read: a text document the indexer opened and judged, by its descriptor's name (`DocumentFile::read`)"},
    {"document_parse/visual_document_parse.cpp", "private: the page renderer's temporary folder"},
    {"document_parse/visual_llm.cpp", "read: a picture the indexer opened and judged, by its descriptor's name (`DocumentFile::read`), or a page the renderer wrote in its private folder"},
    {"document_parse/visual_manifest.cpp", "read: a picture's or a PDF's digest by its descriptor's name (`DocumentFile::read`), a rendered page's in the renderer's private folder"},
    {"document_parse/zip_reader.cpp", "read: `ZipArchive::open_file` reads the archive by the name its caller hands in, the descriptor name of a file opened beneath its folder (`DocumentFile::read`)"},
    {"file_refs/clipboard_image.cpp", "read: the picture opened and judged, by its descriptor's name"},
    {"file_refs/download_names.cpp", "person: the download folder's parts and names"},
    {"file_refs/file_confinement.cpp", "read: the file door (open_confined_file): the real path judged inside the allowed folders and opened with no link followed; where nothing could be opened, its absence told from a refusal by the judged real path's own status"},
    {"file_refs/file_preview.cpp", "read: a preview's candidates looked at where they lead, only to choose among names the file door then judges (check_confined_name), their text read through the door (open_confined_file); a package's manifest and entry beneath the package held, no link followed"},
    {"file_refs/opened_files.cpp", "read: the file doors, each opening with no link followed and judging the file opened"},
    {"file_refs/path_walk.cpp", "read: a named path walked from \"/\" one part at a time, no link followed but by its caller's rule"},
    {"file_refs/picked_file.cpp",
     "read: the door of a picked file, \"/\" and the kernel's link to the file it opened one part at a time"},
    {"file_refs/quiet_program.cpp", "system: /dev/null for a helper program"},
    {"file_refs/virtual_paths.cpp", "read: an asset address's spelled path looked at only to choose it over its percent-decoded spelling; nothing is read there, and the path chosen is opened through the file door (open_confined_file), which judges it"},
    {"file_refs/zip_writer.cpp", "wrapper: ZipWriter::create (an archive by its name; the saves the person picks adopt the descriptor the picked-target door made) and its members read from opened files"},
    {"helpers/child_keeper.cpp", "system: /proc and /dev/null"},
    {"helpers/child_spawn.cpp", "system: /dev/null for a child"},
    {"helpers/file_digest_cache.cpp", "wrapper: regular_file_version, regular_file_sha256, path_sha256, remember_copy_sha256 (a file's version and digest by its path; their callers are rows of their own)"},
    {"helpers/file_digest_cache.h", "wrapper: regular_file_version, regular_file_sha256, path_sha256, remember_copy_sha256"},
    {"helpers/file_hash.cpp", "wrapper: sha256_file_hex (a regular file only, opened without blocking)"},
    {"helpers/file_hash.h", "wrapper: sha256_file_hex"},
    {"helpers/file_utils.cpp", "wrapper: ensure_dir, write_text_file, save_json_file, claim_new_file, write_new_file, read_utf8_file, read_json_or_default, read_relative_text_file, read_relative_json_or_default"},
    {"helpers/file_utils.h", "wrapper: ensure_dir, write_text_file, save_json_file, claim_new_file, write_new_file, read_utf8_file, read_json_or_default, read_relative_text_file, read_relative_json_or_default"},
    {"helpers/folder_beneath.cpp", "system: \"/\" opened once by open_real_folder; the rest goes beneath descriptors, no link followed"},
    {"helpers/folder_files.cpp", "wrapper: read_regular_file_bytes, read_json_file (a regular file only, opened without blocking), list_folder_entries, list_folder_entry_names, is_json_file_entry by path; a space's files go through its held readers beside them (read_json_beneath, held_plain_entries)"},
    {"helpers/folder_files.h", "wrapper: read_regular_file_bytes, read_json_file, list_folder_entries, list_folder_entry_names, is_json_file_entry"},
    {"helpers/kernel_path.cpp", "read: a command's path word walked part by part with lstat and readlink, as the kernel would follow it, to learn where it leads; no file is opened or read"},
    {"helpers/manuscript_paths.cpp", "read: resolve_path_under_manuscripts_root looks at each link on a name's way only to refuse one leading out of the root (what is read and written is opened beneath the held root, open_manuscript_place); a package's manifest is read beneath the package held, no link followed"},
    {"helpers/manuscript_tree.cpp", "read: a manuscript file's or a package entry's head, by the kernel's name of the file opened beneath the tree with no link followed"},
    {"helpers/private_scratch.cpp", "private: the private temporary folder made (mkdtemp, 0700) and removed with what it holds"},
    {"helpers/process_start.cpp", "system: /proc"},
    {"helpers/process_tree.cpp", "system: /proc"},
    {"helpers/prompt_resources.cpp", "data: the program's own prompt templates, beside the executable or in its source tree"},
    {"helpers/run_cgroup.cpp", "system: the program's cgroups"},
    {"helpers/program_places.cpp", "system: the system's folders and bwrap in them, the person's own sandbox program and the folders of PATH, each judged as no confined run's by its real path and owner before a program is taken from it"},
    {"helpers/sandboxed_child.cpp", "system: the sandbox program found and the system folders, which no confined run writes, by name; the view's folders, hidden folders and masked files are opened beneath the held roots"},
    {"helpers/sidecar_programs.cpp", "private: a sidecar's page folder the app wrote; the sidecar programs looked for beside the executable"},
    {"helpers/sqlite_connection.cpp", "wrapper: open_database_file, lease_database_file, lease_database_reader (the SQLite layer; the workspace's databases come to it as names beneath held folders)"},
    {"helpers/sqlite_connection.h", "wrapper: open_database_file, lease_database_file, lease_database_reader"},
    {"helpers/staging_paths.cpp", "wrapper: remove_path_as_is; the staging names of the data folder"},
    {"helpers/staging_paths.h", "wrapper: remove_path_as_is"},
    {"helpers/writable_code.cpp", "data: the pinned copies of the command environments' code in the data folder; the code a command names in folders the sandbox writes (its scripts, modules and programs) is looked at and digested by name where the run would find it, only for the grant's fingerprint and card: what runs is the pinned copy"},
    {"helpers/written_file_digests.cpp", "wrapper: write_file_when_changed"},
    {"helpers/written_file_digests.h", "wrapper: write_file_when_changed"},
    {"http_utils/checked_download.cpp", "wrapper: checked_download"},
    {"http_utils/checked_download.h", "wrapper: checked_download"},
    {"http_utils/curl_command.cpp", "private: curl's work folders"},
    {"http_utils/curl_json.cpp", "read: curl's answer in its private folder"},
    {"knowledge/document_source_confirm.cpp", "data: the seal receipt beside the store file; the registry is read beneath the held docs folder, a recorded source's folder (the person's pick) looked at on its real path, and the sources registered again through document_sources"},
    {"knowledge/document_sources.cpp", "person: a copied file or a tracked folder the caller names (the person's pick), looked at for its kind; each file is opened once through the caller-named door and copied beneath the held imported folder"},
    {"knowledge/knowledge_refresh.cpp", "person: a registered document source's folder (the person's pick) looked for to be watched; the space's knowledge folder is looked at beneath the held root"},
    {"knowledge/media_asset_ingest.cpp", "person: a local file an item names looked for, then opened once through the caller-named door, which judges it, and copied beneath the held import folder"},
    {"knowledge/note_media.cpp", "private: a web medium or page fetched into a private folder (PrivateScratch), then copied beneath the held note folder"},
    {"knowledge/note_transcription.cpp", "data: a web medium downloaded into the data folder's tmp for its transcription, and removed after; a note's local medium opened beneath the held root through the record path resolver; a note's meta.json read beneath the held knowledge folder"},
    {"knowledge_index/catalog_connection.cpp", "wrapper: open_catalog_file, lease_catalog_file (by path, for files outside the workspace; the index's own go beneath its folder held)"},
    {"knowledge_index/catalog_connection.h", "wrapper: open_catalog_file, lease_catalog_file"},
    {"knowledge_index/index_run_staging.cpp", "read: the live block index looked for by the name `database_file_beneath` gives beneath its folder held"},
    {"knowledge_index/indexer_runs.cpp", "person: a registered source's root (the person's pick) looked at only, never read; an indexed visual document's file is looked at beneath its root with no link followed (indexed_document_entry), and what is read is walked beneath the root opened"},
    {"knowledge_index/note_catalog.cpp", "read: a note's or an asset's file looked at only to pass over a missing one; what is hashed is opened beneath the item's folder (`open_file_beneath`), which judges it"},
    {"knowledge_index/source_file_indexing.cpp", "read: the source walk looks at an entry by its name only to judge it (its kind and size; a link only while its real path stays inside the root); listings and reads go beneath the root folder opened at the walk's start"},
    {"knowledge_index/source_fingerprint.cpp", "read: a source file's digest, judged by the index"},
    {"knowledge_index/source_watcher.cpp", "read: the watched roots listed and looked at only for change (names, sizes, times), never read; a link counts only while its real path stays inside the root, and the run walks them again beneath the root opened"},
    {"legacy_import/legacy_data_detection.cpp", "data: an earlier product's database, looked for in its own application folders"},
    {"legacy_import/legacy_db_connection.cpp", "private: a copy of an earlier product's database, made from that product's own file"},
    {"logging/crash_hook.cpp", "data: the crash records"},
    {"logging/file_io.cpp", "data: the log files"},
    {"logging/log_writer.cpp", "data: the log files and archives"},
    {"logging/report_store.cpp", "data: the diagnostic reports"},
    {"main.cpp", "person: the page check a window test names on the command line (built into test builds only)"},
    {"mcp/mcp_code_copy.cpp", "data: the copies of MCP servers' code"},
    {"mcp/mcp_connection.cpp", "read: a local server's program looked up on its PATH, whether it is an executable file only (nothing of it is read)"},
    {"mcp/mcp_launch_approval.cpp", "data: the MCP launch approvals; read: the code a server names in a folder a confined run writes, digested as the file its real path names, and its copy in the data folder digested again"},
    {"mcp/mcp_local_configs.cpp", "person: the person's own MCP configs of other apps in their home's config folders, bounded reads"},
    {"mcp/mcp_server_confinement.cpp", "read: /proc and the system's mount table, a server program's \"#!\" line as the kernel reads it, and the folders its code lies in by their real paths, to name what the server may read"},
    {"media/image_source.cpp", "private: a web picture fetched into a private folder (PrivateScratch), read and removed; pictures are written beneath the folder held; read: a local picture's name answered by its presence only, for its caller's door to open"},
    {"media_providers/image_form_exchange.cpp", "private: the reference copies write_reference_temp_file made (exclusive, 0600) in the system's temporary folder, read to be sent"},
    {"media_providers/openai_images.cpp", "private: removes the reference copies write_reference_temp_file made in the system's temporary folder"},
    {"media_providers/placeholder_svg.cpp", "wrapper: render_placeholder_cover_svg writes by its path; the generators write the picture's text beneath their held folders instead"},
    {"media_providers/reference_media.cpp", "private: a reference's copy, a new file of its own (exclusive, 0600) in the system's temporary folder, never the workspace; a fetch's part in a private folder (PrivateScratch); read: a local reference's presence only, the file then read through its gate (open_gated_file), judged on the file opened"},
    {"media_runtime/media_bytes_fetch.cpp", "data: a web download's private part in the data folder; the file itself is written beneath its folder held"},
    {"memory/memory_files_mark.cpp", "root: the space's root opened by its name (the person's choice) to hold its memory folder where this process holds no root there (a held one is reached through its descriptor); the mark and its spare go beneath it"},
    {"plugins/plugin_folders.cpp", "data: the plugin home and its records"},
    {"plugins/plugin_github.cpp", "data: a plugin archive downloaded into the plugin home"},
    {"plugins/plugin_manifest.cpp", "data: a plugin's manifest in the plugin home, or in the folder the person picked to install from (the copy's own read again in the plugin home)"},
    {"plugins/plugin_package_files.cpp", "data: a plugin's files copied into the plugin home; the folder the person picked listed by name for the plugin's root"},
    {"records/credential_protect.cpp", "data: the credential key file"},
    {"scheduler/execution_outcomes.cpp", "data: the scheduler's execution outcomes"},
    {"scheduler/scheduler_loops.cpp", "data: the scheduler's lock file"},
    {"session/git_branch.cpp",
     "read: a git file outside the folder asked about (one above it, one a \".git\" file names), regular files only, "
     "a line at most; inside it they are read beneath the folder held"},
    {"session/runtime_file_io.cpp", "data: a session's runtime files"},
    {"session/session_attachment_paths.cpp", "data: an attachment's candidate name in the data folder or a folder the person registered looked at for its presence only (the workspace's below its root with no link followed, `entry_at_real_path`); the file chosen is opened by its gate"},
    {"session/session_bundles.cpp", "data: the session bundles' index"},
    {"session/session_transcripts.cpp", "data: the session transcripts"},
    {"session/workspace_tool_paths.cpp", "read: a workspace tool's path resolved to its real path for the containment check (presence only); listings, reads and writes open it beneath a folder held with no link followed"},
    {"shell/local_file_scope.cpp", "read: before the state is built, a page's file in the window's scope resolved by its real path, then opened with no link followed (open_real_path) and judged; once built, a file below the active space's root is opened beneath the held root"},
    {"shell/render_choice.cpp", "system: the render nodes of /dev/dri"},
    {"shell/window_module.cpp", "data: the window module beside the program or in its installed folder"},
    {"skills/skill_install_journal.cpp", "data: the install journals' folder in the data folder"},
    {"skills/skill_installer.cpp", "data: a repository's fetch folder in the data folder (installs and removals go beneath the held install root)"},
    {"startup/app_setup.cpp", "person: the user's skills folder in HOME, looked for before its staging is swept; the workspace's beneath the held root"},
    {"startup/prepare_app_startup.cpp", "data: the session index and model-config.json beside the store"},
    {"startup_migration/startup_migration_status.cpp", "data: the start-up migration's receipt and the earlier product's database; an earlier workspace looked for by name in HOME; the manuscripts counted beneath the folder held"},
    {"startup_migration/workspace_compatibility.cpp", "root: the workspace base made at start, and an earlier version's relative base looked for in the start's folder or HOME"},
    {"tools/app_cli/media_edit.cpp", "read: an output hashed by the name of the descriptor the gate opened (`open_gated_file`), which judged it; a source is looked at below the workspace root with no link followed (`local_entry_at`)"},
    {"tools/app_cli/media_staging.cpp", "data: the notes of running media jobs in the data folder (the job folders are held; one outside the workspace looked for on its real path, then opened from \"/\" with no link followed)"},
    {"tools/app_cli/video_analysis.cpp", "read: a loose name matched in its folder's listing and a file's kind looked at only to find the file; what is read is admitted and opened once with no link followed, then hashed by that descriptor's name"},
    {"tools/knowledge_search/knowledge_paths.cpp", "read: a knowledge file by its judged real path, no link followed"},
    {"tools/knowledge_search/knowledge_scope.cpp", "person: a registered source's root outside the workspace looked for only (one in the workspace is looked at with no link followed, `entry_at_real_path`); every read of the scope opens beneath its judged real path (knowledge_paths)"},
    {"tools/web_access/web_download.cpp", "wrapper: the checked download's body written to the file its caller names (download_web_request behind checked_download, whose callers are rows of their own, each a private or data-folder file; a link there refused, never written through)"},
    {"tools/workspace_search/workspace_files.cpp", "read: the search walk opens each folder by its name only to check, by the descriptor, that it is the folder judged and lies inside the root; its entries are looked at beneath that descriptor and each file read through the file door beneath the root, a regular file of bounded size"},
    {"voice/builtin_voice_document.cpp", "data: the program's own built-in voice catalog"},
    {"voice/voice_sample.cpp", "private: a voice sample's temporary folder"},
    {"wander/wander_bundle.cpp", "read: a wander material's excerpts, each file opened by open_file_beneath beneath the allowed roots (its real path judged there, a regular file, without blocking, bounded); the looks and listings beside it only choose which file is opened"},
    {"wander/wander_index_status.cpp", "read: the knowledge index's catalog, opened read-only for the cards' excerpts"},
};
// clang-format on

bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Called by name: `name` not part of a longer identifier nor a member
// (".", "->"), spaces, then "(".
bool calls(std::string_view code, std::string_view name, size_t at) {
  if (at > 0 && (identifier_char(code[at - 1]) || code[at - 1] == '.' || code[at - 1] == '>')) return false;
  size_t after = at + name.size();
  if (after < code.size() && identifier_char(code[after])) return false;
  while (after < code.size() && (code[after] == ' ' || code[after] == '\n')) ++after;
  return after < code.size() && code[after] == '(';
}

// The standard library's filesystem calls that change or copy by name.
constexpr std::string_view kFilesystemCalls[] = {
    "create_directories",
    "create_directory",
    "rename",
    "remove",
    "remove_all",
    "copy",
    "copy_file",
    "copy_symlink",
    "create_symlink",
    "create_directory_symlink",
    "create_hard_link",
    "resize_file",
    "permissions",
};
// POSIX calls by name (always spelled "::name" in src/), and C's; and a
// library's own opening of a path (libzip's).
constexpr std::string_view kPosixCalls[] = {"::open",   "::creat",   "::mkdir",   "::unlink",   "::rmdir",
                                            "::rename", "::symlink", "::link",    "::truncate", "::mkdtemp",
                                            "mkdtemp",  "fopen",     "::chmod",   "::chown",    "::lchown",
                                            "::mkfifo", "::mknod",   "::mkstemp", "mkstemp",    "zip_open"};
// Our wrappers that take a path and write, make, move or remove there.
constexpr std::string_view kWrappers[] = {
    "write_file_atomic",
    "write_file_synced",
    "ensure_dir",
    "ensure_parent_dir",
    "create_private_dirs",
    "write_text_file",
    "save_json_file",
    "write_package_entry",
    "write_package_json_entry",
    "claim_new_file",
    "write_new_file",
    "move_aside_corrupt",
    "remove_path_as_is",
    "write_file_when_changed",
    "checked_download",
    // An archive made (or truncated) at its name.
    "ZipWriter::create",
    // SQLite's files by their path (its own resolves every link on the way):
    // the workspace's go through open_database_beneath and its kin.
    "open_database_file",
    "lease_database_file",
    "lease_database_reader",
    "open_catalog_file",
    "lease_catalog_file",
};
// Streams that open a path.
constexpr std::string_view kStreams[] = {"ofstream", "ifstream", "fstream"};
// Our wrappers that read a file by its path, following every link on the
// way: a reader in the workspace goes through `HeldFolder::read_file`.
constexpr std::string_view kReadWrappers[] = {
    "read_utf8_file",
    "read_file_text",
    "read_json_file",
    "read_regular_file_bytes",
    "read_json_or_default",
    "read_relative_text_file",
    "read_relative_json_or_default",
    "sha256_file_hex",
    // A file's version and digest by its path (the digest cache's).
    "regular_file_identity",
    "regular_file_version",
    "regular_file_sha256",
    "path_sha256",
    "remember_copy_sha256",
};
// The standard library's listings of a folder by its name.
constexpr std::string_view kListings[] = {"recursive_directory_iterator", "directory_iterator"};
// The standard library's looks at a path by its name (each follows the links
// on the way, most the last one too).
constexpr std::string_view kStatusCalls[] = {
    "status",        "symlink_status",    "exists",    "is_regular_file", "is_directory",
    "is_symlink",    "is_empty",          "is_other",  "is_fifo",         "is_socket",
    "is_block_file", "is_character_file", "file_size", "last_write_time", "hard_link_count",
};
// POSIX's listing and looks by name.
constexpr std::string_view kPosixReads[] = {"::opendir", "::stat", "::lstat", "::access"};

// Whether the call's parentheses from `open` hold one argument only (no
// comma outside nested brackets): <cstdio>'s remove(path), not the
// algorithm's remove(first, last, value).
bool one_argument(std::string_view code, size_t open) {
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return true;
    }
    if (c == ',' && depth == 1) return false;
  }
  return true;
}

// The text between the parentheses opened at `open`, spaces trimmed.
std::string_view call_arguments(std::string_view code, size_t open) {
  int depth = 0;
  size_t close = open;
  for (; close < code.size(); ++close) {
    if (code[close] == '(' || code[close] == '[' || code[close] == '{') ++depth;
    if ((code[close] == ')' || code[close] == ']' || code[close] == '}') && --depth == 0) break;
  }
  std::string_view inside = code.substr(open + 1, close - open - 1);
  while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.front()))) inside.remove_prefix(1);
  while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.back()))) inside.remove_suffix(1);
  return inside;
}

// Whether a status call's one argument is a `file_status` already taken
// (`fs::is_directory(status)`), no path: a directory entry's own
// `.status()`, or a name the file declares as a `file_status` or as what a
// status call answered. Anything else is taken for a path.
bool status_value(std::string_view code, std::string_view argument) {
  for (std::string_view member : {".status()", ".symlink_status()", "->status()", "->symlink_status()"})
    if (argument.ends_with(member)) return true;
  if (argument.empty() || !std::all_of(argument.begin(), argument.end(), identifier_char)) return false;
  const std::string name(argument);
  for (const std::string& declared : {"file_status " + name, "file_status& " + name})
    for (size_t at = code.find(declared); at != std::string_view::npos; at = code.find(declared, at + 1)) {
      const size_t after = at + declared.size();
      if (after >= code.size() || !identifier_char(code[after])) return true;
    }
  const std::string assigned = "auto " + name + " =";
  for (size_t at = code.find(assigned); at != std::string_view::npos; at = code.find(assigned, at + 1)) {
    const size_t end = code.find(';', at);
    if (code.substr(at, end - at).find("status(") != std::string_view::npos) return true;
  }
  return false;
}

// The first by-name read, listing or status call in `code`, or "".
std::string by_name_read_form(const std::string& code) {
  for (std::string_view name : kReadWrappers)
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1))
      if (calls(code, name, at)) return std::string(name);
  for (std::string_view prefix : {"fs::", "filesystem::"}) {
    for (std::string_view name : kListings) {
      const std::string qualified = std::string(prefix) + std::string(name);
      for (size_t at = code.find(qualified); at != std::string::npos; at = code.find(qualified, at + 1)) {
        if (at > 0 && identifier_char(code[at - 1])) continue;
        // Made from a path: `fs::directory_iterator(dir)`, `it(dir, ec)`,
        // `{dir}`; the end iterator `fs::directory_iterator()` names none.
        size_t next = at + qualified.size();
        if (next < code.size() && identifier_char(code[next])) continue;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
        while (next < code.size() && identifier_char(code[next])) ++next;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
        if (next < code.size() && (code[next] == '(' || code[next] == '{') && !call_arguments(code, next).empty())
          return qualified;
      }
    }
    for (std::string_view name : kStatusCalls) {
      const std::string qualified = std::string(prefix) + std::string(name);
      for (size_t at = code.find(qualified); at != std::string::npos; at = code.find(qualified, at + 1)) {
        if (!calls(code, qualified, at)) continue;
        if (status_value(code, call_arguments(code, code.find('(', at)))) continue;
        return qualified;
      }
    }
  }
  for (std::string_view name : kPosixReads)
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      if (at > 0 && identifier_char(code[at - 1])) continue;
      if (calls(code, name.substr(2), at + 2)) return std::string(name);
    }
  return "";
}

// The first by-name form in `code` (comments removed), a write's or a
// read's, or "".
std::string by_name_form(const std::string& code) {
  // Another name for the file system library would hide every form below,
  // which are looked for as "fs::" and "filesystem::".
  for (std::string_view alias : {"= std::filesystem;", "=std::filesystem;", "using namespace std::filesystem"})
    for (size_t at = code.find(alias); at != std::string::npos; at = code.find(alias, at + 1)) {
      if (alias.starts_with("using")) return "using namespace std::filesystem";
      const size_t start = code.rfind("namespace ", at);
      if (start == std::string::npos) continue;
      std::string_view name = std::string_view(code).substr(start + 10, at - start - 10);
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      if (name != "fs") return "namespace " + std::string(name) + " = std::filesystem";
    }
  // <cstdio>'s rename and remove of a path.
  for (std::string_view name : {"std::rename", "std::remove"})
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      if (!calls(code, name, at)) continue;
      const size_t open = code.find('(', at);
      if (name == "std::rename" || one_argument(code, open)) return std::string(name);
    }
  for (std::string_view name : kFilesystemCalls)
    for (std::string_view prefix : {"fs::", "filesystem::"}) {
      const std::string qualified = std::string(prefix) + std::string(name);
      for (size_t at = code.find(qualified); at != std::string::npos; at = code.find(qualified, at + 1))
        if (calls(code, qualified, at)) return qualified;
    }
  for (std::string_view name : kPosixCalls) {
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      // "::open" must not be a member's "X::open"; "fopen" may be "std::fopen".
      if (name.starts_with("::") && at > 0 && identifier_char(code[at - 1])) continue;
      if (name.starts_with("::") ? calls(code, name.substr(2), at + 2) : calls(code, name, at))
        return std::string(name);
    }
  }
  for (size_t at = code.find("AT_FDCWD"); at != std::string::npos; at = code.find("AT_FDCWD", at + 1))
    if ((at == 0 || !identifier_char(code[at - 1])) && !identifier_char(code[at + 8])) return "AT_FDCWD";
  for (std::string_view name : kWrappers)
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1))
      if (calls(code, name, at)) return std::string(name);
  for (std::string_view name : kStreams)
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      if (at > 0 && (identifier_char(code[at - 1]) || code[at - 1] == '<')) continue;
      if (at + name.size() < code.size() && (identifier_char(code[at + name.size()]) || code[at + name.size()] == '>'))
        continue;
      return std::string(name);
    }
  return by_name_read_form(code);
}

TEST(WorkspaceWriteRoad, ByNameCallsStandOnlyInTheHomeAndTheListedFiles) {
  const std::vector<SourceFile> files = source_files();
  ASSERT_GT(files.size(), 100u) << testing::source_root();
  std::set<std::string> seen;
  for (const SourceFile& file : files) {
    const std::string form = by_name_form(file.code);
    if (kHome.count(file.relative)) continue;
    const auto row = kByNameFiles.find(file.relative);
    if (row == kByNameFiles.end()) {
      EXPECT_EQ(form, "")
          << file.relative
          << " creates, writes, moves, removes, opens, reads, lists or "
             "stats by name ("
          << form
          << ") and has no row: go beneath the held folder (held_workspace_folder, "
             "HeldFolder::read_file, entries, entry; helpers/held_folder.h), or give the file its row and "
             "its true reason (a folder no confined run writes) here";
      continue;
    }
    seen.insert(file.relative);
    EXPECT_FALSE(row->second.empty()) << file.relative;
    EXPECT_NE(form, "") << file.relative << " makes no by-name call any more: remove its row";
  }
  for (const auto& [relative, reason] : kByNameFiles)
    EXPECT_TRUE(seen.count(relative)) << relative << " is no source file any more: remove its row";
}

// A reason says which kind of folder the file reaches.
TEST(WorkspaceWriteRoad, EveryRowSaysItsKind) {
  for (const auto& [relative, reason] : kByNameFiles) {
    bool known = false;
    for (std::string_view kind :
         {"data: ", "system: ", "private: ", "person: ", "probe: ", "root: ", "wrapper: ", "read: "})
      known = known || reason.starts_with(kind);
    EXPECT_TRUE(known) << relative << ": " << reason;
  }
}

// The check sees each form, and passes what only looks like one.
TEST(WorkspaceWriteRoad, TheCheckFindsEachForm) {
  for (const char* code : {
           "fs::create_directories(root / \"skills\", ec);",
           "std::filesystem::remove_all(folder, ec);",
           "fs::rename(a, b, ec);",
           "fs::remove (path, ec);",
           "fs::copy_file(from, to, ec);",
           "std::ofstream out(path);",
           "std::ifstream in(path, std::ios::binary);",
           "FILE* f = std::fopen(path.c_str(), \"wb\");",
           "int fd = ::open(path.c_str(), O_RDONLY);",
           "::renameat2(AT_FDCWD, a, AT_FDCWD, b, 0);",
           "(void)::mkdir(dir.c_str(), 0700);",
           "ZARVO_TRY_STATUS(write_file_atomic(root / \"x\", text));",
           "ZARVO_TRY_ASSIGN(fs::path made, ensure_dir(root / \"assets\"));",
           "create_private_dirs(dir);",
           "std::rename(from.c_str(), to.c_str());",
           "std::remove(path.c_str());",
           "::chmod(path.c_str(), 0600);",
           "(void)::chown(path.c_str(), uid, gid);",
           "fs::permissions(path, fs::perms::owner_all, ec);",
           "::mkfifo(path.c_str(), 0600);",
           "::mknod(path.c_str(), S_IFIFO | 0600, 0);",
           "int fd = ::mkstemp(name.data());",
           "zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);",
           "namespace stdfs = std::filesystem;",
           "using namespace std::filesystem;",
           "const std::string text = read_utf8_file(root / \"x.md\");",
           "auto text = read_file_text(path);",
           "ZARVO_TRY_ASSIGN(Json doc, read_json_file(path));",
           "auto bytes = read_regular_file_bytes(path, 1 << 20);",
           "Json doc = read_json_or_default(path, Json::object());",
           "auto text = read_relative_text_file(root, \"a.md\");",
           "auto doc = read_relative_json_or_default(root, \"a.json\", {});",
           "std::string digest = sha256_file_hex(path);",
           "auto identity = regular_file_identity(dir / kIndexName);",
           "ZARVO_TRY_ASSIGN(std::string digest, regular_file_sha256(file));",
           "PathDigest found = path_sha256(*paths.absolute);",
           "for (const auto& entry : fs::directory_iterator(dir, ec)) {}",
           "fs::directory_iterator it(dir);",
           "std::filesystem::recursive_directory_iterator walk{root, options, ec};",
           "DIR* d = ::opendir(path.c_str());",
           "auto st = fs::status(path, ec);",
           "auto st = fs::symlink_status(path, ec);",
           "if (fs::exists(path)) {}",
           "if (fs::is_regular_file(root / \"x\", ec)) {}",
           "if (std::filesystem::is_directory(dir)) {}",
           "if (fs::is_symlink(path)) {}",
           "if (fs::is_empty(dir, ec)) {}",
           "if (fs::is_other(p) || fs::is_fifo(p) || fs::is_socket(p)) {}",
           "if (fs::is_block_file(p) || fs::is_character_file(p)) {}",
           "auto size = fs::file_size(path, ec);",
           "auto when = fs::last_write_time(path, ec);",
           "auto links = fs::hard_link_count(path, ec);",
           "struct stat st{}; if (::stat(path.c_str(), &st) != 0) {}",
           "if (::lstat(path.c_str(), &st) != 0) {}",
           "if (::access(path.c_str(), X_OK) == 0) {}",
           "fs::file_status status; if (fs::is_directory(path)) {}",
       })
    EXPECT_NE(by_name_form(without_comments(code)), "") << code;
  for (const char* code : {
           "// fs::remove_all(folder) would follow nothing\nint x;",
           "held.remove(\"assets/x\");",
           "pending_->remove(id);",
           "std::string remove_all(std::string text);",
           "#include <fstream>",
           "static Result<IndexFileWriter> open(const fs::path& file);",
           "OwnedFd fd(::openat(parent, name, O_RDONLY | O_NOFOLLOW));",
           "auto made = held.make_folders(\"skills\");",
           "my_ensure_dir(x);",
           "out.write_file_atomic(x);",
           "text.erase(std::remove(text.begin(), text.end(), '\\0'), text.end());",
           "namespace fs = std::filesystem;",
           "::fchmod(fd, 0600);",
           "zip_open_from_source(source, ZIP_RDONLY, &error);",
           "auto text = held.read_file(\"x.md\", 1 << 20);",
           "auto names = held->entries(\"assets\");",
           "bool there = folder.exists(\"x\");",
           "auto text = read_utf8_file_beneath(folder, \"x\");",
           "Result<std::string> read_json_file_text(int fd);",
           "fs::directory_iterator end;",
           "for (auto it = fs::directory_iterator(); it != fs::directory_iterator{}; ++it) {}",
           "if (entry.is_directory()) {}",
           "const fs::file_status status = entry.symlink_status(ec);\nif (fs::is_directory(status)) {}",
           "auto st = entry.status();\nif (fs::is_symlink(st) || fs::exists(st)) {}",
           "if (fs::is_regular_file(entry.status())) {}",
           "if (::fstat(fd, &st) != 0) {}",
           "if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {}",
           "if (::statx(dir, name, 0, STATX_BASIC_STATS, &sx) != 0) {}",
           "if (::faccessat(dir, name, X_OK, 0) == 0) {}",
           "struct stat st{};",
           "auto status_text = fs_status(x);",
       })
    EXPECT_EQ(by_name_form(without_comments(code)), "") << code;
}

}  // namespace
}  // namespace zarvo
