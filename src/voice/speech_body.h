// The JSON body of one "/audio/speech" request: the CosyVoice input checks
// (markup of other providers, tone markers, unsupported SSML tags, the
// speak tag's attributes) and the body itself, with the voice controls read
// from the request and range-tested.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> build_speech_request_body(const Json& request, std::string_view text, std::string_view voice_id,
                                       std::string_view model, std::string_view response_format);

// "voice_setting" → first_key, else → second_key, when a number.
std::optional<double> voice_setting_number(const Json& request, std::string_view first_key,
                                           std::string_view second_key);
std::optional<std::string> speak_attribute_value(std::string_view tag_text, std::string_view name);
// Nothing when absent or within [min, max]; else the error text.
std::optional<std::string> check_speak_attribute_range(std::string_view tag_text, std::string_view name, double min,
                                                       double max);
// The CosyVoice checks of the input alone; nothing when it passes.
std::optional<std::string> check_cosyvoice_input(std::string_view text);

}  // namespace zarvo
