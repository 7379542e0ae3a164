#include "tools/app_cli/manuscript_proposal.h"

#include "events/runtime_events.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "manuscripts/write_proposal_store.h"
#include "tools/app_cli/authoring_target.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

std::string proposed_manuscript_text(std::string_view current, std::string_view content) {
  return join_front_matter(markdown_body(content), front_matter_block(current));
}

Result<std::optional<Json>> propose_manuscript_write(const InteractiveToolContext& ctx, std::string_view path,
                                                     std::string_view content, const std::optional<Json>& metadata) {
  if (!ctx.session_id) return std::optional<Json>();
  ZARVO_TRY_ASSIGN(auto target, associated_longform_target(ctx.state, *ctx.session_id));
  if (!target) return std::optional<Json>();
  const std::string file_path = to_forward_slashes(path);
  if (file_path != to_forward_slashes(target->file_path)) return std::optional<Json>();

  ZARVO_TRY_ASSIGN(Json read, invoke_workflow_channel(ctx, "manuscripts:read", Json(file_path)));
  std::string current;
  if (read.is_object())
    if (auto it = read.find("content"); it != read.end() && it->is_string())
      current = trim_text(it->get_ref<const std::string&>());
  std::string proposed = proposed_manuscript_text(current, content);
  if (proposed == current)
    return std::optional<Json>(Json{{"success", true},
                                    {"proposalCreated", false},
                                    {"unchanged", true},
                                    {"filePath", file_path},
                                    {"message", "AI 返回的稿件与当前内容一致，没有生成新的改稿提案。"}});

  const int64_t now = now_millis();
  ManuscriptWriteProposalRecord record;
  record.id = timestamped_id("manuscript-proposal");
  record.file_path = file_path;
  record.session_id = *ctx.session_id;
  record.tool_call_id = ctx.tool_call_id;
  record.draft_type = target->draft_type;
  record.title = target->title;
  record.metadata = metadata;
  record.base_content = std::move(current);
  record.proposed_content = std::move(proposed);
  record.created_at = std::to_string(now);
  record.updated_at = record.created_at;
  ZARVO_TRY_ASSIGN(ManuscriptWriteProposalRecord stored,
                   record_manuscript_write_proposal(ctx.state, std::move(record)));
  Json proposal = to_json_value(stored);
  emit_manuscript_write_proposal(stored.file_path, proposal);
  return std::optional<Json>(Json{{"success", true},
                                  {"proposalCreated", true},
                                  {"requiresReview", true},
                                  {"filePath", stored.file_path},
                                  {"proposal", std::move(proposal)},
                                  {"message", "已生成待审改稿提案。请在稿件编辑器里查看 diff，并手动接受或拒绝。"}});
}

}  // namespace zarvo
