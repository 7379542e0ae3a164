// The prompt review of a stored run: the notes its report recorded about
// the prompt and the loop, and their Markdown form.
#pragma once

#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_json.h"

namespace probe {

std::vector<std::string> review_prompt_notes(const Json& bundle);
std::string prompt_review_markdown(const std::vector<std::string>& notes);

}  // namespace probe
