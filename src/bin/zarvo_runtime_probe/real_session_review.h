// The review of one session of the real program: its transcript, read from
// the program's data folder, checked against what a manuscript-writing
// session must do; printed as one JSON document.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_json.h"

namespace probe {

namespace fs = std::filesystem;

struct RealToolCall {
  std::string name;
  std::string action;
  std::optional<bool> success;
};

struct ProbeToolFlags {
  bool has_profile_read = false;
  bool has_source_read = false;
  bool has_create_project = false;
  bool has_write_current = false;
};

struct RealSessionReview {
  std::string session_id;
  std::string status;
  std::string transcript_path;
  std::optional<std::string> bundle_path;
  std::vector<std::string> runtime_modes;
  uint64_t message_count = 0;
  uint64_t assistant_tool_call_count = 0;
  uint64_t tool_result_count = 0;
  std::vector<RealToolCall> tool_calls;
  ProbeToolFlags flags;
  std::vector<std::string> legacy_extension_mentions;
  std::vector<std::string> manuscript_links;
  std::vector<std::string> findings;
};

// Lines above this are skipped with a finding rather than held in memory.
inline constexpr size_t kTranscriptLineLimit = size_t{16} << 20;

void legacy_extension_mentions(const std::string& text, std::vector<std::string>& mentions);
void find_manuscript_links(const std::string& text, std::vector<std::string>& links);
std::string tool_action_label(const std::string& name, const Json& arguments);
void classify_probe_tool_name(const std::string& label, ProbeToolFlags& flags);

// The program's data folder: $XDG_CONFIG_HOME/Zarvo, else $HOME/.config/Zarvo.
Result<fs::path> real_app_data_dir();

// Reviews the session's transcript in `data_dir`.
Result<RealSessionReview> review_real_transcript(const fs::path& data_dir, const std::string& session_id,
                                                 size_t line_limit = kTranscriptLineLimit);
OrderedJson to_direct(const RealSessionReview& review);

// review-real: prints the document, fails when it found gaps.
Status review_real_session(const std::string& session_id);

}  // namespace probe
