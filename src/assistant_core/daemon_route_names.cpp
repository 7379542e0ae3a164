// The daemon's routes and the names they are judged by.
#include "assistant_core/daemon_route_names.h"

#include <algorithm>
#include <array>

namespace zarvo {

namespace {

constexpr auto kRoutes = std::to_array<DaemonRouteName>({
    {"GET", "/api/knowledge", "knowledge:health"},
    {"GET", "/api/knowledge/health", "knowledge:health"},
    {"POST", "/api/knowledge/entries", "knowledge:ingest-entry"},
    {"POST", "/api/knowledge/media-assets", "knowledge:ingest-media-assets"},
    {"POST", "/api/knowledge/document-sources", "knowledge:ingest-document-source"},
    {"POST", "/api/knowledge/batch-ingest", "knowledge:batch-ingest"},
    {"POST", "/api/knowledge/xhs/v2/entries", "POST /api/knowledge/xhs/v2/entries"},
    {"POST", "/api/knowledge/zhihu/answers", "knowledge:ingest-zhihu-answer"},
    {"POST", "/api/knowledge/zhihu/articles", "knowledge:ingest-zhihu-article"},
    {"GET", "/api/knowledge/brand-workspace", "brand-workspace:list"},
    {"GET", "/api/knowledge/brand-workspace/brands", "brand-workspace:list"},
    {"GET", "/api/knowledge/brand-workspace/brands/{brandId}", "brand-workspace:get"},
    {"GET", "/api/knowledge/brand-workspace/products/{productId}", "brand-workspace:get"},
    {"GET", "/api/knowledge/brand-workspace/initialization-draft", "brand-workspace:initialization-draft:get"},
    {"POST", "/api/knowledge/brand-workspace/brands", "brand-workspace:brand:upsert"},
    {"POST", "/api/knowledge/brand-workspace/products", "brand-workspace:product:upsert"},
    {"POST", "/api/knowledge/brand-workspace/skus", "brand-workspace:sku:upsert"},
    {"POST", "/api/knowledge/brand-workspace/product-detail-pages", "brand-workspace:product-detail-page:upsert"},
    {"POST", "/api/knowledge/brand-workspace/product-asset-groups", "brand-workspace:product-asset-group:upsert"},
    {"POST", "/api/knowledge/brand-workspace/product-captures", "POST /api/knowledge/brand-workspace/product-captures"},
    {"POST", "/api/knowledge/brand-workspace/initialization-draft", "brand-workspace:initialization-draft:submit"},
    {"POST", "/api/knowledge/brand-workspace/initialization-draft/discard",
     "brand-workspace:initialization-draft:discard"},
    {"POST", "/api/knowledge/brand-workspace/initialization-draft/analyze",
     "brand-workspace:initialization-draft:analyze"},
    {"POST", "/api/knowledge/brand-workspace/initialization-draft/confirm",
     "brand-workspace:initialization-draft:confirm"},
    {"GET", "/api/accounts", "accounts:health"},
    {"GET", "/api/accounts/health", "accounts:health"},
    {"POST", "/api/accounts/import-sessions", "POST /api/accounts/import-sessions"},
    {"POST", "/api/accounts/{accountId}/posts/batch", "POST /api/accounts/{accountId}/posts/batch"},
    {"POST", "/api/accounts/{accountId}/comments/batch", "POST /api/accounts/{accountId}/comments/batch"},
    {"POST", "/api/accounts/{accountId}/media/batch", "POST /api/accounts/{accountId}/media/batch"},
    {"POST", "/api/accounts/import-sessions/{sessionId}/complete",
     "POST /api/accounts/import-sessions/{sessionId}/complete"},
});

// The name of the documented route `route` (without its "/api/knowledge"
// or "/api/accounts" part's ids).
std::optional<std::string_view> asked_of(std::string_view method, std::string_view route) {
  for (const DaemonRouteName& row : kRoutes)
    if (row.method == method && row.route == route) return row.asked;
  return std::nullopt;
}

std::string_view strip_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// The brand workspace's choice (its rest of the path, slashes trimmed).
std::optional<std::string_view> brand_route_asked(std::string_view method, std::string_view path) {
  if (method == "GET") {
    if (path == "brand-workspace" || path == "brand-workspace/brands")
      return asked_of("GET", "/api/knowledge/brand-workspace/brands");
    if (path.starts_with("brand-workspace/brands/"))
      return asked_of("GET", "/api/knowledge/brand-workspace/brands/{brandId}");
    if (path.starts_with("brand-workspace/products/"))
      return asked_of("GET", "/api/knowledge/brand-workspace/products/{productId}");
    if (path == "brand-workspace/initialization-draft")
      return asked_of("GET", "/api/knowledge/brand-workspace/initialization-draft");
    return std::nullopt;
  }
  if (method != "POST") return std::nullopt;
  std::string route = "/api/knowledge/" + std::string(path);
  if (path.find('{') != std::string_view::npos) return std::nullopt;
  return asked_of("POST", route);
}

}  // namespace

std::span<const DaemonRouteName> daemon_route_names() { return kRoutes; }

std::optional<std::string_view> knowledge_route_asked(std::string_view method, std::string_view route_path) {
  std::string_view sub = route_path.substr(std::min(route_path.size(), std::string_view("/api/knowledge").size()));
  while (sub.starts_with('/')) sub.remove_prefix(1);
  if (sub == "brand-workspace" || sub.starts_with("brand-workspace/"))
    return brand_route_asked(method, strip_slashes(sub));
  if (method == "GET" && (route_path == "/api/knowledge" || route_path == "/api/knowledge/"))
    return asked_of("GET", "/api/knowledge");
  if (route_path.find('{') != std::string_view::npos) return std::nullopt;
  return asked_of(method, route_path);
}

std::optional<std::string_view> accounts_route_asked(std::string_view method, std::string_view raw_target) {
  std::string_view path = raw_target.substr(0, raw_target.find('?'));
  while (path.ends_with('/')) path.remove_suffix(1);
  std::string_view rest;
  if (path.size() >= 13 && path.starts_with("/api/accounts")) rest = path.substr(13);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (method == "GET" && (rest.empty() || rest == "health")) return asked_of("GET", "/api/accounts");
  if (method != "POST") return std::nullopt;
  // In the order the Accounts API tries them: the batches before the completion.
  if (rest == "import-sessions") return asked_of("POST", "/api/accounts/import-sessions");
  if (rest.size() >= 12 && rest.ends_with("/posts/batch"))
    return asked_of("POST", "/api/accounts/{accountId}/posts/batch");
  if (rest.size() >= 15 && rest.ends_with("/comments/batch"))
    return asked_of("POST", "/api/accounts/{accountId}/comments/batch");
  if (rest.ends_with("/media/batch")) return asked_of("POST", "/api/accounts/{accountId}/media/batch");
  if (rest.size() >= 16 && rest.starts_with("import-sessions/") && rest.ends_with("/complete"))
    return asked_of("POST", "/api/accounts/import-sessions/{sessionId}/complete");
  return std::nullopt;
}

std::string webhook_route_asked(std::string_view kind) { return std::string(kind) + " webhook"; }

}  // namespace zarvo
