// The runtime system prompt built from given parts and a given list of
// resource folders, so the layouts can be exercised against any folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/turn_context.h"
#include "app_state/runtime_warm_records.h"
#include "torvane/torvane_profile.h"

namespace zarvo {

struct AppState;

// What the builder gathered before choosing a layout.
struct RuntimePromptParts {
  std::string runtime_mode;
  TurnContext context;
  std::string root;
  std::string working_directory;
  std::string asset_note;
  std::optional<std::string> memory_section;
  std::optional<std::string> brand_account_sample;
  // Only for "torvane"; an error leaves the profile block out.
  std::optional<TorvaneProfileBundle> torvane_profile;
  std::string current_date;
};

// The asset library note for a workspace root text (empty when unknown).
std::string asset_library_note(const std::string& root);

// Gathers the parts from the state (no lock held across two lookups).
RuntimePromptParts gather_runtime_prompt_parts(AppState& state, const std::string& runtime_mode,
                                               const std::optional<std::string>& session_id);

// Chooses the layout by mode and by which templates the folders hold.
RuntimePrompt assemble_runtime_prompt(const RuntimePromptParts& parts,
                                      const std::vector<std::filesystem::path>& resource_dirs);

}  // namespace zarvo
