// Resolving a web host name with the operating system's resolver, bounded by
// a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "tools/web_access/web_address_rules.h"

namespace zarvo {

// Every address the resolver gives for `host` (duplicates dropped, order
// kept), or its error text; "name resolution timed out" once the deadline
// passes first.
Result<std::vector<IpAddress>> resolve_host_addresses(const std::string& host, uint16_t port,
                                                      std::chrono::steady_clock::time_point deadline);

}  // namespace zarvo
