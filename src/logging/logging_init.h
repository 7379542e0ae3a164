// Logging start-up: the one step that makes logging exist for a run.
#pragma once

#include <filesystem>
#include <memory>

#include "core/result.h"
#include "logging/logger.h"

namespace zarvo {

// Prepares the report folders, reads the logging settings, marks the run as
// started in the boot receipt, starts the writer thread, publishes the logger
// (the first published one stays) and installs the crash hook. Called once by
// start-up after the store is loaded; a failure leaves logging off for the run.
Result<std::shared_ptr<LoggerState>> init_logging(const std::filesystem::path& data_dir, const Json& settings);

}  // namespace zarvo
