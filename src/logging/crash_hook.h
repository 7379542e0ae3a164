// The crash hook: on a fatal error (an uncaught exception reaching
// std::terminate, or a fatal signal) the failing thread appends one crash line
// to "logs/current/crash.ndjson", stores a pending "panic" report and marks
// the run as accounted for in the boot receipt, then hands the failure on to
// the handler that was installed before.
#pragma once

#include <filesystem>
#include <source_location>
#include <string>

#include "logging/log_record.h"

namespace zarvo {

// Run first on a fatal signal: the removal of files that must not outlive
// the process (the config files of running curl requests hold access tokens).
// It must be async-signal-safe. The HTTP layer sits above logging, so start-up
// installs it; until then nothing runs.
using CrashCleanup = void (*)() noexcept;
void install_crash_cleanup(CrashCleanup cleanup);

// Installs the terminate handler and the fatal-signal handlers (once per
// process; a later call changes nothing).
void install_crash_hook(const std::filesystem::path& data_dir, const BuildInfo& build);
// The hook's body for a failure known by message and location ("file:line"):
// crash line, panic report, clean mark. Never fails; does not end the process.
// Does nothing before the hook is installed.
void record_panic(const std::string& message, const std::string& location);
// A start that failed after logging began (no display, no window layer) is
// recorded like a crash, at the caller's location, so the run is not taken
// for one that ended cleanly.
void record_failed_start(const std::string& message, std::source_location where = std::source_location::current());

}  // namespace zarvo
