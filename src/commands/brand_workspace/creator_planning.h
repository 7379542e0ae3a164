// Preparing a product video creator: a persona designed by the configured
// model from the creator form (with a complete card from local defaults when
// the model fails), and the prompt and image request of its character sheet.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "commerce/commerce_input_records.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> generate_creator_persona(AppState& state, const ProductVideoCreatorPlanInput& input);
Json build_creator_persona_card(const ProductVideoCreatorPlanInput& input, const Json& model,
                                const std::optional<std::string>& fallback_reason);
Result<Json> generate_creator_character_sheet(AppState& state, const ProductVideoCreatorCharacterSheetInput& input);
// The eleven-section image prompt of the sheet for this display name.
std::string character_sheet_prompt(const ProductVideoCreatorCharacterSheetInput& input);
// The image request for the prompt, title and preferred-model flag.
Json character_sheet_request(const std::string& prompt, const std::string& display_name, bool preferred_model);
bool json_mentions_nanobanana2(const Json& value);
bool prefers_nanobanana2(const Json& settings);
std::string character_sheet_display_name(const ProductVideoCreatorCharacterSheetInput& input);

}  // namespace zarvo
