// Visual indexing of one unit through a vision model (OpenAI-compatible
// chat completions with an image part). Never fails: whatever stands in the
// way ends in a metadata-only manifest whose warning names the reason.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "document_parse/visual_index_settings_record.h"
#include "document_parse/visual_source_unit_record.h"
#include "json/json_write.h"

namespace zarvo {

// Replies of the vision model past this size fail the request.
inline constexpr uint64_t kVisualReplyLimit = uint64_t{16} << 20;
// The warning of a metadata-only manifest made because the image is too small
// to send; such a page stays metadata-only until the configuration changes.
inline constexpr const char* kVisualSizeThresholdWarning = "image is below visual index size threshold";

Json run_visual_indexing(const std::filesystem::path& image_path, const VisualSourceUnit& unit,
                         const VisualIndexSettings& settings);
std::string visual_index_config_signature(const VisualIndexSettings& settings);
std::optional<std::string> visual_config_model(const VisualIndexSettings& settings);
std::string visual_payload_policy_version(const VisualIndexSettings& settings);
Json attach_visual_analysis(Json manifest, const VisualIndexSettings& settings,
                            const std::optional<std::string>& model);
std::optional<Json> parse_model_json_text(std::string_view text);
std::string visual_response_preview(const Json& value);
std::string truncate_with_dots(std::string_view text, size_t count);
void visual_index_log(const std::string& line);
// The system prompt for a prompt version.
std::string visual_system_prompt(const std::string& prompt_version);
// The manifest inside a successful reply body, if any.
std::optional<Json> find_visual_manifest(const Json& body);
// The chat-completions URL of an endpoint.
std::string visual_request_url(std::string_view endpoint);

}  // namespace zarvo
