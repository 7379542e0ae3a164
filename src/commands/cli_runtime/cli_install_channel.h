// "cli-runtime:install": a tool installed into one managed environment by
// its package manager or a checked download, run as an ordinary execution
// (so it waits for the user's approval like every command that downloads),
// then detected, recorded and attached to the environment when usable.
#pragma once

#include <optional>
#include <string>

#include "cli_runtime/install_plans.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The command a package or download address is expected to provide: the
// last "/" segment, without a leading "@" or else cut before its "@", its file
// stem; the trimmed text when that leaves nothing.
std::string derive_install_tool_name(const std::string& spec);

struct DownloadCheck {
  bool mismatch = false;              // deleted: its SHA-256 differs from the address's (or it could not be moved)
  std::optional<std::string> sha256;  // of the file now in bin
};

// After a binary download into "<bin>/<tool>.download": a file whose digest
// differs from the address's "#sha256=" is deleted; a matching one (or any,
// when the address names none) becomes "<bin>/<tool>", mode 0755. An unfinished
// download is deleted.
DownloadCheck finish_binary_download(const std::string& spec, const std::string& bin, const std::string& tool_name,
                                     bool completed);

// The result written with its words shown.
Json install_result_answer(const CliInstallResult& result);

// Callers other than the window install no looser than the setting's mode.
Result<Json> install_channel(AppState& state, const Json& payload, ChannelCaller caller);

}  // namespace zarvo
