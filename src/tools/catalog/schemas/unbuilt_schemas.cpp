// Builders whose tables are not written yet answer null (no schema), so the
// action rows can name them already; each moves to its family file when built.
#include "tools/catalog/action_input_schemas.h"

namespace zarvo {

Json operate_input_schema() { return Json(); }
Json aspect_ratio_schema(std::string_view) { return Json(); }
Json image_size_schema(std::string_view) { return Json(); }
Json image_quality_schema(std::string_view) { return Json(); }
Json image_resolution_schema(std::string_view) { return Json(); }
Json voice_clone_input_schema() { return Json(); }
Json voice_bind_asset_input_schema() { return Json(); }
Json voice_speech_input_schema() { return Json(); }
Json voice_id_input_schema() { return Json(); }
Json voice_result_schema() { return Json(); }
Json image_generate_input_schema() { return Json(); }
Json video_generate_input_schema() { return Json(); }
Json video_analyze_input_schema() { return Json(); }
Json media_edit_input_schema() { return Json(); }
Json media_transcribe_input_schema() { return Json(); }
Json generation_job_list_input_schema() { return Json(); }
Json generation_job_get_input_schema() { return Json(); }
Json memory_search_input_schema() { return Json(); }
Json memory_recall_input_schema() { return Json(); }
Json memory_add_input_schema() { return Json(); }
Json memory_update_input_schema() { return Json(); }
Json memory_archive_input_schema() { return Json(); }
Json memory_result_schema() { return Json(); }
Json assets_search_input_schema() { return Json(); }
Json asset_id_input_schema() { return Json(); }
Json assets_create_input_schema() { return Json(); }
Json assets_update_input_schema() { return Json(); }
Json assets_categories_create_input_schema() { return Json(); }
Json asset_result_schema() { return Json(); }
Json key_value_list_schema() { return Json(); }
Json reference_images_input_schema() { return Json(); }
Json voice_sample_input_schema() { return Json(); }
Json skills_invoke_input_schema() { return Json(); }
Json skills_install_from_repo_input_schema() { return Json(); }
Json skills_uninstall_input_schema() { return Json(); }
Json runtime_query_input_schema() { return Json(); }
Json runtime_tasks_create_input_schema() { return Json(); }
Json session_resources_list_input_schema() { return Json(); }
Json session_resources_get_input_schema() { return Json(); }
Json approval_request_input_schema() { return Json(); }
Json manuscripts_create_project_input_schema() { return Json(); }
Json manuscripts_write_current_input_schema() { return Json(); }
Json manuscript_result_schema() { return Json(); }
Json workspace_list_input_schema() { return Json(); }
Json workspace_read_input_schema() { return Json(); }
Json workspace_create_directory_input_schema() { return Json(); }
Json workspace_write_input_schema() { return Json(); }
Json workspace_search_input_schema() { return Json(); }
Json knowledge_list_input_schema() { return Json(); }
Json knowledge_read_input_schema() { return Json(); }
Json knowledge_search_input_schema() { return Json(); }
Json cli_execution_mode_schema(std::string_view) { return Json(); }
Json cli_runtime_detect_input_schema() { return Json(); }
Json cli_runtime_discover_input_schema() { return Json(); }
Json cli_runtime_inspect_input_schema() { return Json(); }
Json cli_runtime_diagnose_input_schema() { return Json(); }
Json cli_runtime_environment_create_input_schema() { return Json(); }
Json cli_runtime_install_input_schema() { return Json(); }
Json cli_runtime_execute_input_schema() { return Json(); }
Json cli_runtime_execution_get_input_schema() { return Json(); }
Json cli_runtime_verify_input_schema() { return Json(); }
Json cli_runtime_escalation_approve_input_schema() { return Json(); }
Json cli_runtime_escalation_deny_input_schema() { return Json(); }
Json mcp_add_input_schema() { return Json(); }
Json mcp_save_input_schema() { return Json(); }
Json mcp_call_input_schema() { return Json(); }
Json mcp_server_target_input_schema() { return Json(); }
Json torvane_profile_read_input_schema() { return Json(); }
Json torvane_profile_update_input_schema() { return Json(); }
Json torvane_profile_result_schema() { return Json(); }
Json torvane_runner_config_input_schema() { return Json(); }
Json torvane_task_preview_input_schema() { return Json(); }
Json torvane_task_create_input_schema() { return Json(); }
Json torvane_task_confirm_input_schema() { return Json(); }
Json torvane_task_update_input_schema() { return Json(); }
Json torvane_task_cancel_input_schema() { return Json(); }
Json torvane_task_list_input_schema() { return Json(); }

}  // namespace zarvo
