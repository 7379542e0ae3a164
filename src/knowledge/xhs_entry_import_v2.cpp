// The Xiaohongshu version 2 acknowledgment.
#include "knowledge/xhs_entry_import_v2.h"

#include "helpers/text_basics.h"
#include "knowledge/knowledge_ingest_helpers.h"

namespace zarvo {

namespace {

Json trimmed_or_null(const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return nullptr;
  return trim_text(*text);
}

}  // namespace

Result<Json> import_xhs_entry_v2(const XhsKnowledgeEntryImportV2Request& request) {
  const bool has_note = !request.note.is_null();
  const bool has_comments = !request.comments.is_null();
  if (!has_note && !has_comments) return Error{"xhs knowledge import v2 payload 不能为空"};
  Json link = trimmed_or_null(request.source.source_link);
  if (link.is_null()) link = trimmed_or_null(request.source.source_url);
  auto domain = entry_source_domain(request.source);
  return Json{{"success", true},
              {"platform", "xiaohongshu"},
              {"apiVersion", 2},
              {"stub", true},
              {"persisted", false},
              {"entryId", nullptr},
              {"received", Json{{"spaceId", request.space_id ? Json(*request.space_id) : Json(nullptr)},
                                {"sourceLink", link},
                                {"sourceDomain", domain ? Json(*domain) : Json(nullptr)},
                                {"hasNote", has_note},
                                {"hasComments", has_comments},
                                {"allowUpdate", request.options.allow_update}}}};
}

}  // namespace zarvo
