// The model's distillation of an account's style: asked once per run at most
// from the evidence files the run has just written, stored as
// "ai-result.json" and reused while the number of samples stays the same.
// Every problem means "no distillation"; none fails the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "json/json_write.h"

#include "helpers/held_folder.h"

namespace zarvo {

struct AppState;

// The model's answer as free JSON: consumers look up the keys they know.
using ProfileDistillation = Json;

std::optional<ProfileDistillation> request_profile_distillation(const HeldFolder& account_folder, AppState& state,
                                                                uint64_t post_count);

// The fixed 40-line system prompt.
const std::string& profile_distillation_system_prompt();

// The user prompt from "stats.json", "data-draft.md" and "evidence-pack.json"
// (its pretty text cut to 3000 characters).
std::string profile_distillation_user_prompt(const Json& stats, const std::string& data_draft,
                                             const Json& evidence_pack);

// The stored answer when "ai-result.json" belongs to `post_count` samples:
// the outer optional is set when the file decides (reuse, or a stored run
// without "result": no distillation and no request).
std::optional<std::optional<ProfileDistillation>> stored_profile_distillation(const HeldFolder& distillation_folder,
                                                                              uint64_t post_count);

}  // namespace zarvo
