// Materialising a workflow's images: image data URLs and references to local
// image files become files in "<workspace root>/uploads/workflow/<key>", so
// a workflow can take them as form inputs. At most 12 images of at most
// 26,214,400 bytes each per call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

inline constexpr size_t kWorkflowAssetItemLimit = 12;
inline constexpr uint64_t kWorkflowAssetByteLimit = 25ull * 1024 * 1024;

// {"success": true, "assets": [...]} or the first failing item's text.
Result<Json> materialize_workflow_assets(AppState& state, const Json& payload);

// "<base>-<millis>-<position from 1>.<extension>", the base from the name,
// else the source's file stem, else "image", made safe as one file name.
std::string workflow_image_file_name(const std::optional<std::string>& name, std::string_view source,
                                     std::string_view extension, size_t index);

}  // namespace zarvo
