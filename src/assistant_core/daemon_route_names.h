// What each daemon route stands for when the caller table is asked: the
// channel with the same body (POST /api/knowledge/entries is
// "knowledge:ingest-entry"), or, for a route no channel carries, its own
// name ("POST /api/accounts/import-sessions"). The names follow the route
// choice of the servers behind the daemon, so no route they serve goes
// unasked.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarvo {

struct DaemonRouteName {
  std::string_view method;
  // The route as documented, ids in braces.
  std::string_view route;
  // The channel or route name the caller table is asked for.
  std::string_view asked;
};

// Every route of the Accounts API, the knowledge import API and the brand
// workspace that a token holder may reach, in the order they are chosen.
std::span<const DaemonRouteName> daemon_route_names();

// The name for a request below "/api/knowledge" (the route path without
// its query); none for a route the servers answer 404.
std::optional<std::string_view> knowledge_route_asked(std::string_view method, std::string_view route_path);
// The name for a request below "/api/accounts" (the target as received);
// none for a route the Accounts API answers 404 or 204 (a preflight).
std::optional<std::string_view> accounts_route_asked(std::string_view method, std::string_view raw_target);
// The name for a webhook of this kind ("feishu webhook").
std::string webhook_route_asked(std::string_view kind);

}  // namespace zarvo
