// The input and result schema builders the action tables name, and the
// shared pieces they are made of. Each builder takes nothing (or only the
// description of the property it makes), returns a new JSON Schema value the
// caller owns, keeps no state and cannot fail. The tables are in
// schemas/<family>.cpp; the two row-independent builders (no input, free
// object result) are in schema_builders.h, and "web.fetch"'s input beside its
// tool in tools/web_access/web_fetch_schema.h.
#pragma once

#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// ---- Operate input and the image option enums ----
Json operate_input_schema();
Json aspect_ratio_schema(std::string_view description);
Json image_size_schema(std::string_view description);
Json image_quality_schema(std::string_view description);
Json image_resolution_schema(std::string_view description);

// ---- Voice ----
Json voice_clone_input_schema();
Json voice_bind_asset_input_schema();
Json voice_speech_input_schema();
Json voice_id_input_schema();  // voice.get, voice.delete
Json voice_result_schema();

// ---- Image, video, media and generation jobs ----
Json image_generate_input_schema();
Json video_generate_input_schema();
Json video_analyze_input_schema();
Json media_edit_input_schema();
Json media_transcribe_input_schema();
Json generation_job_list_input_schema();
Json generation_job_get_input_schema();

// ---- Memory ----
Json memory_search_input_schema();
Json memory_recall_input_schema();  // equal to memory.search's
Json memory_add_input_schema();
Json memory_update_input_schema();
Json memory_archive_input_schema();
Json memory_result_schema();

// ---- Assets and subjects, and the reference media pieces they embed ----
Json assets_search_input_schema();  // assets.search, subjects.search
Json asset_id_input_schema();       // assets.get, assets.delete, subjects.get
Json assets_create_input_schema();
Json assets_update_input_schema();
Json assets_categories_create_input_schema();
Json asset_result_schema();
Json key_value_list_schema();
Json reference_images_input_schema();
Json voice_sample_input_schema();

// ---- Skills ----
Json skills_invoke_input_schema();
Json skills_install_from_repo_input_schema();
Json skills_uninstall_input_schema();

// ---- Runtime tasks and session resources ----
// runtime.query, runtime.getCheckpoints, runtime.getToolResults and the
// runtime.tasks list, get, resume and cancel actions.
Json runtime_query_input_schema();
Json runtime_tasks_create_input_schema();
Json session_resources_list_input_schema();
Json session_resources_get_input_schema();

// ---- Approval and manuscripts ----
Json approval_request_input_schema();
Json manuscripts_create_project_input_schema();
Json manuscripts_write_current_input_schema();
Json manuscript_result_schema();

// ---- Workspace and knowledge (the resource table) ----
Json workspace_list_input_schema();
Json workspace_read_input_schema();
Json workspace_create_directory_input_schema();
Json workspace_write_input_schema();
Json workspace_search_input_schema();
Json knowledge_list_input_schema();
Json knowledge_read_input_schema();  // knowledge.read, knowledge.attach
Json knowledge_search_input_schema();

// ---- CLI runtime ----
// The execution safety mode enum, with the caller's description.
Json cli_execution_mode_schema(std::string_view description);
Json cli_runtime_detect_input_schema();
Json cli_runtime_discover_input_schema();
Json cli_runtime_inspect_input_schema();
Json cli_runtime_diagnose_input_schema();
Json cli_runtime_environment_create_input_schema();
Json cli_runtime_install_input_schema();
Json cli_runtime_execute_input_schema();
Json cli_runtime_execution_get_input_schema();
Json cli_runtime_verify_input_schema();
Json cli_runtime_escalation_approve_input_schema();
Json cli_runtime_escalation_deny_input_schema();

// ---- MCP ----
Json mcp_add_input_schema();
Json mcp_save_input_schema();
Json mcp_call_input_schema();
// The one-server target of mcp.get, remove, enable, disable, test, listTools,
// listResources, listResourceTemplates, disconnect and oauthStatus.
Json mcp_server_target_input_schema();

// ---- Torvane profile, runner and tasks ----
Json torvane_profile_read_input_schema();
Json torvane_profile_update_input_schema();
Json torvane_profile_result_schema();       // profile.bundle, read, update
Json torvane_runner_config_input_schema();  // runner.start, runner.setConfig
Json torvane_task_preview_input_schema();
Json torvane_task_create_input_schema();
Json torvane_task_confirm_input_schema();
Json torvane_task_update_input_schema();
Json torvane_task_cancel_input_schema();
Json torvane_task_list_input_schema();

}  // namespace zarvo
