// The visual side of an indexed block: the visual source a block written by
// visual indexing (or an image block) points to, and the evidence rows of
// its visual unit, kept by the block's evidence references.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct VisualBlockFields {
  std::string content_origin;
  std::string source_id;
  std::string document_id;
  std::string relative_path;
  std::string absolute_path;
  std::optional<int64_t> page;
  std::string block_type;
  std::optional<std::string> visual_unit_id;
  std::optional<std::string> source_document_id;
  std::string evidence_refs_json;
};

// None unless the origin is "visual_llm" or the type begins with "image.".
std::optional<Json> build_visual_source(const VisualBlockFields& block);
// The unit's evidence rows by evidence id, those named by a reference (equal,
// or ending with ":" and the reference) when there are references; empty
// without a unit id, without opening the catalog.
Result<Json> load_visual_evidence(AppState& state, const std::optional<std::string>& visual_unit_id,
                                  const std::string& evidence_refs_json);

}  // namespace zarvo
