// Preloaded (LD_PRELOAD) into a WebKitGTK program by the window figures
// bench: the first time the program answers a page's script message, the
// monotonic clock's reading goes to the file named by
// ZARVO_BENCH_FIRST_REPLY_FILE, then WebKit's own function runs. The program
// itself is not changed, so the zarvo window and the bare shell are timed
// alike. WebKit's own function is looked for after this library and, where
// the program opened WebKit itself (the zarvo window module is opened with
// dlopen, out of reach of RTLD_NEXT), in WebKit's library: without it the
// reply would be dropped and the page would read every answer as undefined.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" {

namespace {

std::atomic<bool> g_noted{false};

void note_first_reply() {
  if (g_noted.exchange(true)) return;
  const char* file = std::getenv("ZARVO_BENCH_FIRST_REPLY_FILE");
  if (!file) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  int n = std::snprintf(line, sizeof line, "%lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + static_cast<long long>(now.tv_nsec));
  int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line, static_cast<size_t>(n));
  ::close(fd);
}

// WebKit's definition of `name`, whichever way the program reached WebKit.
void* webkit_function(const char* name) {
  if (void* next = dlsym(RTLD_NEXT, name)) return next;
  void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  return webkit ? dlsym(webkit, name) : nullptr;
}

}  // namespace

void webkit_script_message_reply_return_value(void* reply, void* value) {
  note_first_reply();
  using Real = void (*)(void*, void*);
  static Real real = reinterpret_cast<Real>(webkit_function("webkit_script_message_reply_return_value"));
  if (real) real(reply, value);
}

void webkit_script_message_reply_return_error_message(void* reply, const char* message) {
  note_first_reply();
  using Real = void (*)(void*, const char*);
  static Real real = reinterpret_cast<Real>(webkit_function("webkit_script_message_reply_return_error_message"));
  if (real) real(reply, message);
}

}  // extern "C"
