// The walk keeps the parts still to go in a queue; a link puts its target's
// parts in front of them. Past 40 links (the kernel's own bound) the rest is
// kept as written, as a missing part is.
#include "helpers/kernel_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr int kLinkLimit = 40;

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name whose meaning depends on who reads it: a process's own view under
// /proc, or the descriptors /dev lends each process.
bool names_a_process_view(const fs::path& at, const std::string& part) {
  if (at == "/proc") return part == "self" || part == "thread-self" || all_digits(part);
  if (at == "/dev") return part == "fd" || part == "stdin" || part == "stdout" || part == "stderr";
  return false;
}

void push_parts_front(std::deque<std::string>& rest, const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    const std::string text = part.string();
    if (!text.empty()) parts.push_back(text);
  }
  rest.insert(rest.begin(), parts.begin(), parts.end());
}

fs::path walk(const fs::path& full, std::vector<fs::path>* links, std::string* process_view) {
  std::deque<std::string> rest;
  push_parts_front(rest, full);
  fs::path at = "/";
  bool missing = false;
  int hops = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    if (process_view && process_view->empty() && names_a_process_view(at, part)) *process_view = next.string();
    struct stat st {};
    if (missing || ::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      missing = missing || st.st_mode == 0;
      at = next;
      continue;
    }
    if (links) links->push_back(next);
    if (++hops > kLinkLimit) {
      missing = true;
      at = next;
      continue;
    }
    char target[4096];
    const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
    if (n <= 0) {
      missing = true;
      at = next;
      continue;
    }
    const fs::path led(std::string(target, static_cast<size_t>(n)));
    if (led.is_absolute()) at = "/";
    push_parts_front(rest, led);
  }
  return at;
}

}  // namespace

KernelPath kernel_path(const std::string& word, const std::string& cwd) {
  KernelPath out;
  const fs::path given = trim_text(word);
  for (const fs::path& part : given)
    if (part == "..") out.dot_dot = true;
  fs::path base = cwd;
  if (base.is_relative()) {
    std::error_code ec;
    base = fs::absolute(base, ec);
  }
  const fs::path full = given.is_absolute() ? given : base / given;
  out.real = walk(full, &out.links, &out.process_view);
  const std::string last = full.filename().string();
  if (last.empty() || last == "." || last == "..") {
    out.reached = out.real;
  } else {
    out.reached = walk(full.parent_path(), nullptr, nullptr) / last;
  }
  return out;
}

}  // namespace zarvo
