// The turn's tools, collected in the OpenAI function form, reshaped for the
// Anthropic and Gemini protocols. Definitions without a "function" member are
// left out; the order stays.
#pragma once

#include <vector>

#include "json/json_write.h"

namespace zarvo {

// {name, description, input_schema}.
std::vector<Json> anthropic_tool_definition(std::vector<Json> tools);
// The "function" member as it stands.
std::vector<Json> gemini_function_declaration(std::vector<Json> tools);

}  // namespace zarvo
