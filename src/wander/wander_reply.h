// The contract of one wander run with the model: the prompt, finding the
// JSON in the answer, and normalising it into a fully populated reply.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// The whole prompt (19 lines) around the three material texts.
std::string wander_reply_template(const std::string& material_text, const std::string& bundle_text,
                                  const std::string& references_text, bool multi_choice);
// The JSON value in an answer (bare, fenced, or the span from the first "{"
// to the last "}"), or none.
std::optional<Json> extract_wander_json(const std::string& answer);
// Whether an answer keeps the output contract of either mode: one JSON object
// with a content direction text and a topic object, or with a list of options.
bool meets_wander_output_contract(const std::string& answer);
// One idea: {content_direction, direction_frame, topic}.
Json parse_wander_topic(const Json& value);
// The normalised reply; never fails.
Json parse_wander_reply(Json value, bool multi_choice);

}  // namespace zarvo
