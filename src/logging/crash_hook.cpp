// The crash hook. The terminate path runs in ordinary context and uses the
// ordinary writers. The signal path may interrupt anything (malloc included),
// so it only formats into static buffers and calls async-signal-safe system
// calls (clock_gettime, open, write, fsync, rename, mkdir, unlink, rmdir,
// backtrace after it was warmed up at install); every path it needs is
// prepared at install.
#include "logging/crash_hook.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "core/paths.h"
#include "helpers/time_ids.h"
#include "logging/redaction.h"
#include "logging/report_store.h"
#include "logging/runtime_receipt.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnknownLocation = "unknown:0";
// As long as a log field may be.
constexpr size_t kPanicTextLimit = 16384;

struct CrashHookState {
  fs::path data_dir;
  BuildInfo build;
  std::terminate_handler previous_terminate = nullptr;
  // Prepared for the signal path.
  std::string logs_dir, current_dir, crash_file, pending_dir, receipt_file, receipt_temp;
  std::string line_suffix;  // ,"build":{...},"privacy":"local"}\n
  std::string boot_id, started_at;
};

CrashHookState* g_state = nullptr;  // set once at install, never freed
std::once_flag g_install_once;
std::atomic<bool> g_crash_recorded{false};
std::atomic<CrashCleanup> g_crash_cleanup{nullptr};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction g_previous_actions[sizeof(kFatalSignals) / sizeof(int)];

// ---- ordinary-context path -------------------------------------------------

std::string capture_backtrace_text() {
  void* frames[64];
  int count = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += "\n";
    text += "#" + std::to_string(i) + " ";
    text += symbols ? symbols[i] : "?";
  }
  std::free(symbols);
  return text;
}

void append_crash_line(const CrashHookState& state, const std::string& message, const std::string& location) {
  AppLogRecord record;
  record.ts = now_millis_text();
  record.level = LogLevel::kError;
  record.source = LogSource::kCrash;
  record.category = "crash";
  record.event = "panic";
  record.message = message;
  record.retryable = false;
  record.fields = Json{{"location", location}, {"backtrace", capture_backtrace_text()}};
  record.build = state.build;
  (void)create_private_dirs(state.data_dir / "logs" / "current");
  std::string line = log_record_line(record) + "\n";
  int fd = ::open(state.crash_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

void store_panic_report(const CrashHookState& state, const std::string& message, const std::string& location) {
  DiagnosticReportRecord report;
  report.id = make_id("diagnostic-report");
  report.trigger = "panic";
  report.status = "pending";
  report.created_at = now_millis_text();
  report.updated_at = now_millis_text();
  report.summary = "panic at " + location + ": " + message;
  report.include_advanced_context = false;
  report.last_error = message;
  report.metadata = Json{{"location", location}, {"panic", true}};
  (void)ensure_diagnostic_report_dirs(state.data_dir);
  (void)save_diagnostic_report(state.data_dir, "pending", report);
}

std::string current_exception_message() {
  std::exception_ptr error = std::current_exception();
  if (!error) return "panic";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "panic";
  } catch (...) {
    return "panic";
  }
}

void crash_terminate_handler() {
  if (!g_crash_recorded.exchange(true)) {
    try {
      record_panic(current_exception_message(), kUnknownLocation);
    } catch (...) {
    }
  }
  if (g_state && g_state->previous_terminate) g_state->previous_terminate();
  std::abort();
}

// ---- signal path: static buffers and system calls only ----------------------

struct SignalBuffer {
  char data[16384];
  size_t len = 0;
  void add(const char* s) {
    while (*s && len < sizeof data) data[len++] = *s++;
  }
  void add(const char* s, size_t n) {
    for (size_t i = 0; i < n && len < sizeof data; ++i) data[len++] = s[i];
  }
  void add_u64(unsigned long long v) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n) add(&digits[--n], 1);
  }
  void add_hex(uintptr_t v) {
    add("0x");
    char digits[20];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v);
    while (n) add(&digits[--n], 1);
  }
};

SignalBuffer g_line, g_report, g_path, g_temp;

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

unsigned long long signal_now_millis() {
  struct timespec ts {};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull +
         static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

void write_all(int fd, const char* data, size_t len) {
  while (len) {
    ssize_t n = ::write(fd, data, len);
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

void add_message(SignalBuffer& b, int sig) {
  b.add("fatal signal ");
  b.add(signal_name(sig));
  b.add(" (");
  b.add_u64(static_cast<unsigned>(sig));
  b.add(")");
}

// Writes `body` to `path` through `temp` and a rename.
void signal_write_replacing(const char* path, const char* temp, const SignalBuffer& body) {
  int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, body.data, body.len);
  ::fsync(fd);
  ::close(fd);
  ::rename(temp, path);
}

void signal_record_crash(int sig) {
  const CrashHookState& s = *g_state;
  unsigned long long now = signal_now_millis();

  // The crash line.
  ::mkdir(s.logs_dir.c_str(), 0700);
  ::mkdir(s.current_dir.c_str(), 0700);
  g_line.len = 0;
  g_line.add("{\"ts\":\"");
  g_line.add_u64(now);
  g_line.add("\",\"level\":\"error\",\"source\":\"crash\",\"category\":\"crash\",\"event\":\"panic\",\"message\":\"");
  add_message(g_line, sig);
  g_line.add("\",\"retryable\":false,\"fields\":{\"backtrace\":\"");
  void* frames[64];
  int count = ::backtrace(frames, 64);
  for (int i = 0; i < count; ++i) {
    if (i) g_line.add("\\n");
    g_line.add("#");
    g_line.add_u64(static_cast<unsigned>(i));
    g_line.add(" ");
    g_line.add_hex(reinterpret_cast<uintptr_t>(frames[i]));
  }
  g_line.add("\",\"location\":\"");
  g_line.add(kUnknownLocation);
  g_line.add("\"}");
  g_line.add(s.line_suffix.c_str());
  int fd = ::open(s.crash_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    write_all(fd, g_line.data, g_line.len);
    ::close(fd);
  }

  // The pending report (the report folders exist since start-up).
  g_report.len = 0;
  g_report.add("{\n  \"id\": \"diagnostic-report-");
  g_report.add_u64(now);
  g_report.add("\",\n  \"trigger\": \"panic\",\n  \"status\": \"pending\",\n  \"createdAt\": \"");
  g_report.add_u64(now);
  g_report.add("\",\n  \"updatedAt\": \"");
  g_report.add_u64(now);
  g_report.add("\",\n  \"summary\": \"panic at ");
  g_report.add(kUnknownLocation);
  g_report.add(": ");
  add_message(g_report, sig);
  g_report.add("\",\n  \"includeAdvancedContext\": false,\n  \"lastError\": \"");
  add_message(g_report, sig);
  g_report.add("\",\n  \"metadata\": {\n    \"location\": \"");
  g_report.add(kUnknownLocation);
  g_report.add("\",\n    \"panic\": true\n  }\n}");
  g_path.len = 0;
  g_path.add(s.pending_dir.c_str());
  g_path.add("/diagnostic-report-");
  g_path.add_u64(now);
  g_path.add(".json");
  g_path.add("", 1);
  g_temp.len = 0;
  g_temp.add(g_path.data, g_path.len - 1);
  // The pid keeps the name apart from another process's crash at once.
  g_temp.add(".tmp-");
  g_temp.add_u64(static_cast<unsigned long long>(::getpid()));
  g_temp.add("-crash");
  g_temp.add("", 1);
  signal_write_replacing(g_path.data, g_temp.data, g_report);

  // The receipt: this run is accounted for.
  g_report.len = 0;
  g_report.add("{\n  \"bootId\": \"");
  g_report.add(s.boot_id.c_str());
  g_report.add("\",\n  \"startedAt\": \"");
  g_report.add(s.started_at.c_str());
  g_report.add("\",\n  \"uncleanShutdown\": false\n}");
  signal_write_replacing(s.receipt_file.c_str(), s.receipt_temp.c_str(), g_report);
}

void crash_signal_handler(int sig, siginfo_t*, void*) {
  int saved_errno = errno;
  if (CrashCleanup cleanup = g_crash_cleanup.load()) cleanup();
  if (g_state && !g_crash_recorded.exchange(true)) signal_record_crash(sig);
  // Hand the signal on: restore the previous disposition and raise it again.
  for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(int); ++i) {
    if (kFatalSignals[i] == sig) {
      ::sigaction(sig, &g_previous_actions[i], nullptr);
      break;
    }
  }
  errno = saved_errno;
  ::raise(sig);
}

std::string json_text_of(const std::string& s) {
  std::string out;
  write_json_string(out, s);
  return out;
}

void install_signal_handlers() {
  // Warm up backtrace: its first call loads libgcc, which allocates. Asked
  // for no frames it loads it all the same and unwinds nothing: a stack
  // walked here would read some 400 KiB of the program's unwind tables in,
  // to stay resident for a walk only a crash makes.
  void* frames[1];
  ::backtrace(frames, 0);
  // An alternate stack so a stack overflow of this thread still runs the
  // handler. AddressSanitizer gives every thread one of its own and unmaps
  // it when the thread ends, which it cannot do with this static one.
#if !defined(__SANITIZE_ADDRESS__)
  static char alt_stack[1 << 16];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);
#endif
  for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(int); ++i) {
    struct sigaction action {};
    action.sa_sigaction = crash_signal_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
  }
}

}  // namespace

void record_panic(const std::string& message, const std::string& location) {
  if (!g_state) return;
  // A failure's text may quote a request, a path or a key.
  std::string text = redact_text(message, kPanicTextLimit);
  append_crash_line(*g_state, text, location);
  store_panic_report(*g_state, text, location);
  (void)mark_clean_shutdown(g_state->data_dir);
}

void record_failed_start(const std::string& message, std::source_location where) {
  std::string_view file = where.file_name();
  // "src/main.cpp" rather than the folder the program was built in.
  if (size_t src = file.rfind("/src/"); src != std::string_view::npos) file.remove_prefix(src + 1);
  record_panic(message, std::string(file) + ":" + std::to_string(where.line()));
}

void install_crash_cleanup(CrashCleanup cleanup) { g_crash_cleanup = cleanup; }

void install_crash_hook(const fs::path& data_dir, const BuildInfo& build) {
  std::call_once(g_install_once, [&] {
    auto* state = new CrashHookState();
    state->data_dir = data_dir;
    state->build = build;
    state->logs_dir = (data_dir / "logs").string();
    state->current_dir = (data_dir / "logs" / "current").string();
    state->crash_file = (data_dir / "logs" / "current" / "crash.ndjson").string();
    state->pending_dir = (diagnostic_reports_dir(data_dir) / "pending").string();
    state->receipt_file = runtime_state_path(data_dir).string();
    state->receipt_temp = state->receipt_file + ".tmp-" + std::to_string(::getpid()) + "-crash";
    std::string build_text;
    Codec<BuildInfo>::write_compact(build_text, build);
    state->line_suffix = ",\"build\":" + build_text + ",\"privacy\":\"local\"}\n";
    RuntimeStateReceipt receipt = read_runtime_state(data_dir).value_or(RuntimeStateReceipt{});
    if (receipt.boot_id.empty()) {
      receipt.boot_id = make_id("boot");
      receipt.started_at = now_millis_text();
    }
    // Ids and times are digits and hyphens; kept JSON-escaped for the handler.
    std::string boot = json_text_of(receipt.boot_id), started = json_text_of(receipt.started_at);
    state->boot_id = boot.substr(1, boot.size() - 2);
    state->started_at = started.substr(1, started.size() - 2);
    g_state = state;
    state->previous_terminate = std::set_terminate(crash_terminate_handler);
    install_signal_handlers();
  });
}

}  // namespace zarvo
