// The boot receipt "runtime-state.json" in "diagnostic-reports": start-up
// writes it with uncleanShutdown true; a clean exit or a recorded crash
// rewrites it with false. Finding true at start-up means the previous run was
// killed or died without either.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

struct RuntimeStateReceipt {
  std::string boot_id;
  std::string started_at;
  bool unclean_shutdown = false;

  bool operator==(const RuntimeStateReceipt&) const = default;

  static constexpr std::string_view record_name = "RuntimeStateReceipt";
  static constexpr auto record_fields() {
    return std::tuple{
        field("bootId", &RuntimeStateReceipt::boot_id),
        field("startedAt", &RuntimeStateReceipt::started_at),
        field("uncleanShutdown", &RuntimeStateReceipt::unclean_shutdown),
    };
  }
};

std::filesystem::path runtime_state_path(const std::filesystem::path& data_dir);
// The stored receipt; none when missing, unreadable or incomplete.
std::optional<RuntimeStateReceipt> read_runtime_state(const std::filesystem::path& data_dir);
// Marks this run as started; answers whether the previous run ended uncleanly.
Result<bool> begin_runtime_state(const std::filesystem::path& data_dir);
// Marks the run as ended cleanly (keeping the stored boot id and start time).
Status mark_clean_shutdown(const std::filesystem::path& data_dir);

}  // namespace zarvo
