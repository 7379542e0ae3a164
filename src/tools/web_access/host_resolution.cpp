// getaddrinfo has no time limit of its own, so it runs on a thread of its
// own while the caller waits until the deadline; a lookup still running
// then finishes alone and its answer is dropped (the shared state keeps
// everything it touches alive).
#include "tools/web_access/host_resolution.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace zarvo {

namespace {

struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<Result<std::vector<IpAddress>>> answer;
};

Result<std::vector<IpAddress>> lookup_now(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (code != 0) return make_error(code == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(code));
  std::vector<IpAddress> out;
  for (addrinfo* a = found; a; a = a->ai_next) {
    IpAddress address;
    if (a->ai_family == AF_INET) {
      std::memcpy(address.bytes.data(), &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
    } else if (a->ai_family == AF_INET6) {
      address.v6 = true;
      std::memcpy(address.bytes.data(), &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
  }
  ::freeaddrinfo(found);
  if (out.empty()) return make_error("no addresses found");
  return out;
}

}  // namespace

Result<std::vector<IpAddress>> resolve_host_addresses(const std::string& host, uint16_t port,
                                                      std::chrono::steady_clock::time_point deadline) {
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, port] {
      auto answer = lookup_now(host, port);
      std::lock_guard lock(lookup->mutex);
      lookup->answer.emplace(std::move(answer));
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return make_error(std::string("cannot start the name lookup: ") + e.what());
  }
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->answer.has_value(); }))
    return make_error("name resolution timed out");
  return std::move(*lookup->answer);
}

}  // namespace zarvo
