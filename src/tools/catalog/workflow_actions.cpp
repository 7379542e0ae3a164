// The 93 rows of the "workflow" action table: the business actions the
// "workflow" and "Operate" tools offer, in their fixed order (the order every
// listing, summary and tool search result keeps).
#include <array>
#include <string_view>

#include "tools/catalog/action_catalog.h"
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_builders.h"
#include "tools/web_access/web_fetch_schema.h"

namespace zarvo {

namespace {

// The runtime modes a row is offered in, in the order the model sees them.
// "team" and "default" are both the chat mode. No row names "wander", and
// only the manuscripts rows name "manuscript-editor".
constexpr std::array<std::string_view, 8> kModesA = {
    "team",      "default", "image-generation",       "video-generation",
    "knowledge", "torvane", "background-maintenance", "diagnostics"};
constexpr std::array<std::string_view, 6> kModesB = {"team",      "default", "image-generation", "video-generation",
                                                     "knowledge", "torvane"};
constexpr std::array<std::string_view, 6> kModesC = {"team",      "default", "image-generation",
                                                     "knowledge", "torvane", "manuscript-editor"};
constexpr std::array<std::string_view, 2> kModesD = {"background-maintenance", "diagnostics"};

// Row 62 (cli_runtime.escalation.approve) is offered to the model; its
// executor must take approval only from the user, never from a model call.
constexpr ActionDescriptor kWorkflowActions[] = {
    {"web.fetch", "web",
     "Fetch a user-provided public http/https URL and return readable page text. Use this for explicit "
     "URLs instead of bash curl. This does not search the web.",
     kModesA, web_fetch_input_schema, object_result_schema, false, true, false},  // 0
    {"session.resources.list", "session.resources",
     "List files and media resources visible in the current session, including user attachments and prior "
     "tool-generated assets. Use this when a later tool call needs an exact reference path from the "
     "current conversation.",
     kModesA, session_resources_list_input_schema, object_result_schema, false, true, false},  // 1
    {"session.resources.get", "session.resources",
     "Get one current-session file or media resource by id or exact reference path.", kModesA,
     session_resources_get_input_schema, object_result_schema, false, true, false},  // 2
    {"memory.list", "memory", "List durable memory entries for the current workspace.", kModesB, empty_input_schema,
     memory_result_schema, false, true, false},  // 3
    {"memory.search", "memory", "Search durable memory entries by text query.", kModesB, memory_search_input_schema,
     memory_result_schema, false, true, false},  // 4
    {"memory.recall", "memory", "Recall compact durable memory entries for runtime context with ranking metadata.",
     kModesB, memory_recall_input_schema, memory_result_schema, false, true, false},  // 5
    {"memory.add", "memory", "Persist a durable memory entry.", kModesB, memory_add_input_schema, memory_result_schema,
     true, false, false},  // 6
    {"memory.update", "memory", "Update a durable memory entry while preserving history.", kModesB,
     memory_update_input_schema, memory_result_schema, true, false, false},  // 7
    {"memory.archive", "memory", "Archive a durable memory entry while preserving history.", kModesB,
     memory_archive_input_schema, memory_result_schema, true, false, false},  // 8
    {"memory.rebuildIndex", "memory", "Rebuild the local durable memory BM25 index from the memory catalog.", kModesB,
     empty_input_schema, memory_result_schema, true, false, false},  // 9
    {"memory.diagnostics", "memory", "Inspect durable memory index status and retrieval engine diagnostics.", kModesB,
     empty_input_schema, memory_result_schema, false, true, false},  // 10
    {"torvane.profile.bundle", "torvane.profile", "Read the AI profile bundle and onboarding state.", kModesB,
     empty_input_schema, torvane_profile_result_schema, false, true, false},  // 11
    {"torvane.profile.read", "torvane.profile", "Read one durable AI profile document.", kModesB,
     torvane_profile_read_input_schema, torvane_profile_result_schema, false, true, false},  // 12
    {"torvane.profile.update", "torvane.profile", "Update one durable AI profile document.", kModesB,
     torvane_profile_update_input_schema, torvane_profile_result_schema, true, false, false},  // 13
    {"torvane.runner.status", "torvane.runner", "Inspect the automation runner and heartbeat state.", kModesB,
     empty_input_schema, object_result_schema, false, true, true},  // 14
    {"torvane.runner.start", "torvane.runner", "Start the automation runner.", kModesB,
     torvane_runner_config_input_schema, object_result_schema, true, false, true},  // 15
    {"torvane.runner.stop", "torvane.runner", "Stop the automation runner.", kModesB, empty_input_schema,
     object_result_schema, true, false, true},  // 16
    {"torvane.runner.setConfig", "torvane.runner", "Update automation runner configuration.", kModesB,
     torvane_runner_config_input_schema, object_result_schema, true, false, true},  // 17
    {"torvane.task.preview", "torvane.task",
     "Preview a user-facing task definition before creation. Use this for scheduled or long-cycle user "
     "tasks, not internal runtime.tasks.*. Scheduled tasks should include cron plus prompt or goal.",
     kModesB, torvane_task_preview_input_schema, object_result_schema, false, true, false},  // 18
    {"torvane.task.create", "torvane.task",
     "Create a pending task draft from a validated preview token returned by torvane.task.preview.", kModesB,
     torvane_task_create_input_schema, object_result_schema, true, false, false},  // 19
    {"torvane.task.confirm", "torvane.task", "Confirm or discard a pending task draft. Use after torvane.task.create.",
     kModesB, torvane_task_confirm_input_schema, object_result_schema, true, false, false},  // 20
    {"torvane.task.update", "torvane.task", "Update an existing task definition with an explicit reason.", kModesB,
     torvane_task_update_input_schema, object_result_schema, true, false, false},  // 21
    {"torvane.task.cancel", "torvane.task",
     "Disable, discard, or delete a task definition. Set deleteSource=true when the user explicitly asks "
     "to delete the task.",
     kModesB, torvane_task_cancel_input_schema, object_result_schema, true, false, false},  // 22
    {"torvane.task.list", "torvane.task", "List task definitions with policy and latest execution state.", kModesB,
     torvane_task_list_input_schema, object_result_schema, false, true, false},  // 23
    {"torvane.task.stats", "torvane.task", "Read task definition and execution counters.", kModesB, empty_input_schema,
     object_result_schema, false, true, false},  // 24
    {"manuscripts.list", "manuscripts", "List manuscript tree items.", kModesC, empty_input_schema,
     manuscript_result_schema, false, true, false},  // 25
    {"manuscripts.createProject", "manuscripts", "Create and bind a manuscript project package.", kModesC,
     manuscripts_create_project_input_schema, manuscript_result_schema, true, false, false},  // 26
    {"manuscripts.writeCurrent", "manuscripts", "Write the full manuscript body into the current bound project.",
     kModesC, manuscripts_write_current_input_schema, manuscript_result_schema, true, false, false},  // 27
    {"assets.search", "assets",
     "Search the asset library for person, product, scene, prop, brand, model, voice, or visual reference "
     "assets. Returns matching assets with reference image paths.",
     kModesA, assets_search_input_schema, asset_result_schema, false, true, false},  // 28
    {"assets.get", "assets",
     "Read one asset library entry by id, including reference image paths and preview URLs when available.", kModesA,
     asset_id_input_schema, asset_result_schema, false, true, false},  // 29
    {"assets.create", "assets",
     "Create a reusable local asset such as a product, scene, prop, brand, model, voice, or visual "
     "reference. Video creators are managed by the product video creator workflow, not this asset action.",
     kModesA, assets_create_input_schema, asset_result_schema, true, false, false},  // 30
    {"assets.update", "assets", "Update a reusable local asset by id.", kModesA, assets_update_input_schema,
     asset_result_schema, true, false, false},  // 31
    {"assets.delete", "assets",
     "Delete a reusable local asset by id. Use only when the user explicitly asks to remove the asset.", kModesA,
     asset_id_input_schema, asset_result_schema, true, false, false},  // 32
    {"assets.categories.list", "assets", "List asset library categories.", kModesA, empty_input_schema,
     asset_result_schema, false, true, false},  // 33
    {"assets.categories.create", "assets", "Create an asset library category.", kModesA,
     assets_categories_create_input_schema, asset_result_schema, true, false, false},  // 34
    {"voice.clone", "voice",
     "Queue a managed local or OSS audio sample for cloning into a reusable platform voice_id. Use "
     "ownerAssetId when cloning from a person or role asset so the result is written back.",
     kModesA, voice_clone_input_schema, voice_result_schema, true, false, false},  // 35
    {"voice.bindAsset", "voice",
     "Bind an existing platform voice_id to a person or role asset without cloning a new sample.", kModesA,
     voice_bind_asset_input_schema, voice_result_schema, true, false, false},  // 36
    {"voice.speech", "voice",
     "Queue speech synthesis from text or ordered segments with platform voice ids; completion saves the "
     "audio result into the media library. For multi-speaker dialogue, use one segments request and put "
     "each role's voiceId on its speaker turns.",
     kModesA, voice_speech_input_schema, voice_result_schema, true, false, false},  // 37
    {"voice.list", "voice",
     "List platform voices available through the configured voice gateway. Use before multi-speaker TTS "
     "when the current context does not already provide enough role voice ids.",
     kModesA, empty_input_schema, voice_result_schema, false, true, false},  // 38
    {"voice.get", "voice", "Read one platform voice by voiceId.", kModesA, voice_id_input_schema, voice_result_schema,
     false, true, false},  // 39
    {"voice.delete", "voice",
     "Delete one platform voice by voiceId. Use only when the user explicitly asks to remove a cloned "
     "voice.",
     kModesA, voice_id_input_schema, voice_result_schema, true, false, true},  // 40
    {"subjects.search", "subjects", "Legacy alias for assets.search.", kModesA, assets_search_input_schema,
     asset_result_schema, false, true, true},  // 41
    {"subjects.get", "subjects", "Legacy alias for assets.get.", kModesA, asset_id_input_schema, asset_result_schema,
     false, true, true},  // 42
    {"runtime.query", "runtime", "Inspect runtime state for a session or task.", kModesD, runtime_query_input_schema,
     object_result_schema, false, true, false},  // 43
    {"runtime.getCheckpoints", "runtime", "Read runtime checkpoints for a session.", kModesD,
     runtime_query_input_schema, object_result_schema, false, true, false},  // 44
    {"runtime.getToolResults", "runtime", "Read runtime tool results for a session.", kModesD,
     runtime_query_input_schema, object_result_schema, false, true, false},  // 45
    {"runtime.tasks.create", "runtime.tasks", "Create a runtime task.", kModesD, runtime_tasks_create_input_schema,
     object_result_schema, true, false, false},  // 46
    {"runtime.tasks.list", "runtime.tasks", "List runtime tasks.", kModesD, runtime_query_input_schema,
     object_result_schema, false, true, false},  // 47
    {"runtime.tasks.get", "runtime.tasks", "Read one runtime task.", kModesD, runtime_query_input_schema,
     object_result_schema, false, true, false},  // 48
    {"runtime.tasks.resume", "runtime.tasks", "Resume a paused runtime task.", kModesD, runtime_query_input_schema,
     object_result_schema, true, false, false},  // 49
    {"runtime.tasks.cancel", "runtime.tasks", "Cancel a runtime task.", kModesD, runtime_query_input_schema,
     object_result_schema, true, false, false},  // 50
    {"approval.request", "approval",
     "Ask the user to approve, reject, or choose a structured option, then return the decision to the "
     "current agent loop.",
     kModesA, approval_request_input_schema, object_result_schema, true, false, false},  // 51
    {"cli_runtime.detect", "cli_runtime", "Detect available CLI tools from the host PATH and managed environments.",
     kModesA, cli_runtime_detect_input_schema, object_result_schema, false, true, true},  // 52
    {"cli_runtime.discover", "cli_runtime",
     "Enumerate CLI commands visible from the current host PATH, with optional query filtering.", kModesA,
     cli_runtime_discover_input_schema, object_result_schema, false, true, true},  // 53
    {"cli_runtime.inspect", "cli_runtime",
     "Inspect one host CLI executable and refresh its detection record. Preserve the exact executable the "
     "user named, for example lark-cli, and use this instead of bash which/type/command -v.",
     kModesA, cli_runtime_inspect_input_schema, object_result_schema, false, true, true},  // 54
    {"cli_runtime.diagnose", "cli_runtime",
     "Diagnose how one CLI command will resolve and which sandbox profile will be used.", kModesA,
     cli_runtime_diagnose_input_schema, object_result_schema, false, true, true},  // 55
    {"cli_runtime.environment.list", "cli_runtime.environment", "List managed CLI runtime environments.", kModesA,
     empty_input_schema, object_result_schema, false, true, true},  // 56
    {"cli_runtime.environment.create", "cli_runtime.environment",
     "Create or hydrate a managed CLI runtime environment.", kModesA, cli_runtime_environment_create_input_schema,
     object_result_schema, true, false, true},  // 57
    {"cli_runtime.install", "cli_runtime",
     "Install one CLI tool into a managed environment when the user asked to make a missing CLI usable. "
     "Use toolName for the exact expected executable, for example lark-cli.",
     kModesA, cli_runtime_install_input_schema, object_result_schema, true, false, true},  // 58
    {"cli_runtime.execute", "cli_runtime",
     "Execute one real host CLI command through the managed runtime control plane. Use argv as an array, "
     "for example {\"argv\":[\"lark-cli\",\"--version\"]}. Do not use bash for this.",
     kModesA, cli_runtime_execute_input_schema, object_result_schema, true, false, true},  // 59
    {"cli_runtime.execution.get", "cli_runtime.execution",
     "Read one CLI execution snapshot, including stdout/stderr tails. Use this instead of reading log "
     "files directly.",
     kModesA, cli_runtime_execution_get_input_schema, object_result_schema, false, true, false},  // 60
    {"cli_runtime.verify", "cli_runtime", "Run structured verification rules against one finished CLI execution.",
     kModesA, cli_runtime_verify_input_schema, object_result_schema, true, false, true},  // 61
    {"cli_runtime.escalation.approve", "cli_runtime.escalation", "Approve one pending CLI escalation request.", kModesA,
     cli_runtime_escalation_approve_input_schema, object_result_schema, true, false, false},  // 62
    {"cli_runtime.escalation.deny", "cli_runtime.escalation", "Deny one pending CLI escalation request.", kModesA,
     cli_runtime_escalation_deny_input_schema, object_result_schema, true, false, false},  // 63
    {"mcp.list", "mcp",
     "List saved MCP server records and active sessions. Use this first when the user asks whether MCP is "
     "configured.",
     kModesA, empty_input_schema, object_result_schema, false, true, false},  // 64
    {"mcp.add", "mcp",
     "Add or update one MCP server by name, using either a stdio command or a streamable HTTP/SSE URL.", kModesA,
     mcp_add_input_schema, object_result_schema, true, false, false},  // 65
    {"mcp.get", "mcp", "Get one saved MCP server record by id or name.", kModesA, mcp_server_target_input_schema,
     object_result_schema, false, true, false},  // 66
    {"mcp.remove", "mcp", "Remove one saved MCP server by id or name and disconnect its active session.", kModesA,
     mcp_server_target_input_schema, object_result_schema, true, false, false},  // 67
    {"mcp.enable", "mcp", "Enable one saved MCP server by id or name.", kModesA, mcp_server_target_input_schema,
     object_result_schema, true, false, false},  // 68
    {"mcp.disable", "mcp", "Disable one saved MCP server by id or name and disconnect its active session.", kModesA,
     mcp_server_target_input_schema, object_result_schema, true, false, false},  // 69
    {"mcp.sessions", "mcp", "List active MCP transport sessions.", kModesA, empty_input_schema, object_result_schema,
     false, true, false},  // 70
    {"mcp.discoverLocal", "mcp",
     "Discover MCP server configs already present on this computer, such as Codex or Claude Desktop "
     "config files.",
     kModesA, empty_input_schema, object_result_schema, false, true, false},  // 71
    {"mcp.importLocal", "mcp", "Import locally discovered MCP server configs and sync the MCP manager.", kModesA,
     empty_input_schema, object_result_schema, true, false, false},  // 72
    {"mcp.save", "mcp",
     "Save MCP server configuration. Pass server to add/update one record, or servers to replace the "
     "complete active list.",
     kModesA, mcp_save_input_schema, object_result_schema, true, false, false},  // 73
    {"mcp.test", "mcp", "Probe one MCP server by initializing it and checking basic connectivity.", kModesA,
     mcp_server_target_input_schema, object_result_schema, false, false, false},  // 74
    {"mcp.call", "mcp",
     "Call an allowed low-level MCP diagnostic method such as tools/list, resources/list, resources/read, "
     "or tools/call.",
     kModesA, mcp_call_input_schema, object_result_schema, true, false, false},  // 75
    {"mcp.listTools", "mcp", "List tools exposed by one MCP server.", kModesA, mcp_server_target_input_schema,
     object_result_schema, false, true, false},  // 76
    {"mcp.listResources", "mcp", "List resources exposed by one MCP server.", kModesA, mcp_server_target_input_schema,
     object_result_schema, false, true, false},  // 77
    {"mcp.listResourceTemplates", "mcp", "List resource templates exposed by one MCP server.", kModesA,
     mcp_server_target_input_schema, object_result_schema, false, true, false},  // 78
    {"mcp.disconnect", "mcp", "Disconnect one MCP server session.", kModesA, mcp_server_target_input_schema,
     object_result_schema, true, false, false},  // 79
    {"mcp.disconnectAll", "mcp", "Disconnect all active MCP server sessions.", kModesA, empty_input_schema,
     object_result_schema, true, false, false},  // 80
    {"mcp.oauthStatus", "mcp", "Read OAuth connection metadata for one MCP server.", kModesA,
     mcp_server_target_input_schema, object_result_schema, false, true, false},  // 81
    {"skills.list", "skills", "List visible skills in the current runtime.", kModesA, empty_input_schema,
     object_result_schema, false, true, false},  // 82
    {"skills.invoke", "skills", "Activate one skill in the current session.", kModesA, skills_invoke_input_schema,
     object_result_schema, true, false, false},  // 83
    {"skills.installFromRepo", "skills",
     "Install one or more skills from a GitHub repository, git URL, owner/repo shorthand, or local repo "
     "path by discovering SKILL.md files.",
     kModesA, skills_install_from_repo_input_schema, object_result_schema, true, false, false},  // 84
    {"skills.uninstall", "skills",
     "Uninstall a user or workspace skill by deleting its managed skill directory. Built-in skills are "
     "refused.",
     kModesA, skills_uninstall_input_schema, object_result_schema, true, false, false},  // 85
    {"generation.job.list", "generation.job",
     "List recent media generation jobs and status. Use this for user questions like 图片生成进度, video "
     "generation progress, latest media job status, or to find the newest image/video job before "
     "answering. Do not start a new generation when the user only asks for progress.",
     kModesB, generation_job_list_input_schema, object_result_schema, false, true, false},  // 86
    {"generation.job.get", "generation.job",
     "Read one media generation job by jobId, including current status, progress, attempt details, recent "
     "events, and generated artifacts. Use this before telling the user a job failed, is still running, "
     "or completed.",
     kModesB, generation_job_get_input_schema, object_result_schema, false, true, false},  // 87
    {"image.generate", "image", "Generate or edit images with the configured provider.", kModesB,
     image_generate_input_schema, object_result_schema, true, true, false},  // 88
    {"video.generate", "video",
     "Generate videos with the configured provider. Upstream video generation is capped at 15 seconds per "
     "segment; for longer final videos, pass durationSeconds > 15 or explicit videoSegments and the media "
     "runtime will create a video_sequence job, generate <=15 second segments, concatenate them, and "
     "return one final video asset.",
     kModesB, video_generate_input_schema, object_result_schema, true, true, false},  // 89
    {"video.analyze", "video_analysis",
     "Analyze an attached video's visual content, scenes, highlights, or edit strategy by delegating to "
     "the locked Video Analysis Agent. Do not use for subtitles, captions, transcripts, SRT, VTT, or ASR; "
     "use media.transcribe for those.",
     kModesB, video_analyze_input_schema, object_result_schema, false, true, false},  // 90
    {"media.edit", "media",
     "Edit an existing local video with controlled ffmpeg operations and register the outputs in the "
     "media library. Use this instead of shell for user requests to cut, trim, split, concatenate, mute, "
     "speed-change, crop, or export an uploaded video. Reuse the already resolved attachment "
     "sourcePath/toolPath; do not search for the file again before editing.",
     kModesB, media_edit_input_schema, object_result_schema, true, false, false},  // 91
    {"media.transcribe", "media",
     "Extract audio from an existing local video/audio file and generate a transcript or subtitle file. "
     "Use for subtitle recognition, captions, SRT, VTT, ASR, spoken-text extraction, subtitle overlay, "
     "captioned exports, or semantic video cuts that need timed text.",
     kModesB, media_transcribe_input_schema, object_result_schema, true, false, false},  // 92
};

static_assert(std::size(kWorkflowActions) == 93);

}  // namespace

std::span<const ActionDescriptor> workflow_action_table() { return kWorkflowActions; }

}  // namespace zarvo
