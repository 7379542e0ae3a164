// The web fetch: reading the payload, checking the address and every
// address its name resolves to, walking the redirect chain by hand (each
// hop checked, resolved and pinned like the first), and turning the body
// into the answer.
#include "tools/web_access/web_fetch.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "tools/web_access/host_resolution.h"
#include "tools/web_access/html_text.h"
#include "tools/web_access/web_address_rules.h"
#include "tools/web_access/web_exchange.h"
#include "tools/web_access/web_links.h"

namespace zarvo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kDefaultMaxChars = 12000;
constexpr uint64_t kMinMaxChars = 1000;
constexpr uint64_t kMaxMaxChars = 40000;

// The camel-case key decides whenever it is present, even with a value of
// the wrong type; only its absence lets the snake-case key speak.
const Json* option(const Json& payload, const char* camel, const char* snake) {
  if (const Json* value = find_member(payload, camel)) return value;
  return find_member(payload, snake);
}

uint64_t read_max_chars(const Json& payload) {
  const Json* value = option(payload, "maxChars", "max_chars");
  uint64_t limit = kDefaultMaxChars;
  if (value && value->is_number_unsigned()) limit = value->get<uint64_t>();
  else if (value && value->is_number_integer() && value->get<int64_t>() >= 0) limit = value->get<int64_t>();
  return std::clamp(limit, kMinMaxChars, kMaxMaxChars);
}

bool read_include_links(const Json& payload) {
  const Json* value = option(payload, "includeLinks", "include_links");
  return value && value->is_boolean() && value->get<bool>();
}

bool address_refused(const IpAddress& address, const WebFetchOptions& options) {
  return is_private_or_local_ip(address) && !(options.allow_loopback && is_loopback_ip(address));
}

// The addresses a checked URL may connect to: its literal address, or every
// address its name resolves to when none of them is private or local.
Result<std::vector<IpAddress>> checked_addresses(const WebUrl& url, Clock::time_point deadline,
                                                 const WebFetchOptions& options) {
  const std::string host = url.host();
  if (auto literal = literal_host_address(host)) return std::vector<IpAddress>{*literal};
  const auto port = url.port();
  if (!port) return make_error("failed to resolve url host: the url has no usable port");
  auto resolved = options.resolve ? options.resolve(host, *port) : resolve_host_addresses(host, *port, deadline);
  if (!resolved.ok()) return make_error("failed to resolve url host: " + resolved.error());
  if (resolved->empty()) return make_error("failed to resolve url host: no addresses found");
  for (const auto& address : *resolved)
    if (address_refused(address, options)) return make_error(std::string(kPrivateAddressRefusal), ErrorKind::Refused);
  return std::move(resolved).value();
}

struct FinalResponse {
  WebUrl url;
  WebExchange exchange;
};

Result<FinalResponse> follow_chain(WebUrl url, std::vector<IpAddress> allowed, Clock::time_point deadline,
                                   const WebFetchOptions& options) {
  int requested = 0;
  while (true) {
    ZARVO_TRY_ASSIGN(WebExchange exchange, run_pinned_exchange(url, allowed, deadline, options));
    ++requested;
    if (!exchange.redirect_target) return FinalResponse{std::move(url), std::move(exchange)};
    auto target = WebUrl::parse(*exchange.redirect_target);
    if (!target.ok()) return FinalResponse{std::move(url), std::move(exchange)};
    auto decision = web_fetch_redirect_policy(*target, requested, deadline, options);
    if (!decision.ok()) return make_error("failed to fetch url: " + decision.error(), decision.error_kind());
    if (!decision->has_value()) return FinalResponse{std::move(url), std::move(exchange)};
    allowed = std::move(**decision);
    url = std::move(target).value();
  }
}

}  // namespace

Result<std::optional<std::vector<IpAddress>>> web_fetch_redirect_policy(const WebUrl& target, int requested_urls,
                                                                        Clock::time_point deadline,
                                                                        const WebFetchOptions& options) {
  ZARVO_TRY_STATUS(validate_public_web_url(target, options.allow_loopback));
  if (requested_urls >= kWebFetchMaxRequests) return std::optional<std::vector<IpAddress>>{};
  ZARVO_TRY_ASSIGN(std::vector<IpAddress> addresses, checked_addresses(target, deadline, options));
  return std::optional<std::vector<IpAddress>>{std::move(addresses)};
}

Result<Json> run_web_fetch(const Json& payload, const WebFetchOptions& options) {
  const Clock::time_point deadline = Clock::now() + options.deadline;
  auto address = json_non_empty_string(payload, "url");
  if (!address) address = json_non_empty_string(payload, "path");
  if (!address) return make_error("web.fetch requires payload.url");
  auto parsed = WebUrl::parse(*address);
  if (!parsed.ok()) return make_error("invalid url: " + parsed.error());
  WebUrl url = std::move(parsed).value();
  ZARVO_TRY_STATUS(validate_public_web_url(url, options.allow_loopback));
  ZARVO_TRY_ASSIGN(std::vector<IpAddress> allowed, checked_addresses(url, deadline, options));
  const uint64_t max_chars = read_max_chars(payload);
  const bool include_links = read_include_links(payload);

  const std::string requested_text = url.text();
  ZARVO_TRY_ASSIGN(FinalResponse response, follow_chain(std::move(url), std::move(allowed), deadline, options));
  const std::string final_text = response.url.text();
  const WebExchange& exchange = response.exchange;

  const std::string decoded = utf8_lossy(exchange.body);
  auto title = extract_html_title(decoded);
  const std::string readable =
      looks_like_html(exchange.content_type, decoded) ? strip_html_to_text(decoded) : normalize_plain_text(decoded);
  const bool text_cut = text_char_count(readable) > max_chars;
  Json links = Json::array();
  if (include_links) {
    auto base = WebUrl::parse(final_text);
    links = extract_html_links(decoded, base.ok() ? std::optional<WebUrl>(std::move(base).value()) : std::nullopt);
  }
  return Json{{"url", requested_text},
              {"finalUrl", final_text},
              {"status", exchange.status},
              {"contentType", exchange.content_type},
              {"title", title ? Json(*title) : Json(nullptr)},
              {"text", truncate_text_with_marker(readable, max_chars)},
              {"links", std::move(links)},
              {"truncated", exchange.body_cut || text_cut},
              {"maxChars", max_chars}};
}

Result<Json> spawn_web_fetch_worker(const Json& payload) { return spawn_web_fetch_worker(payload, WebFetchOptions{}); }

Result<Json> spawn_web_fetch_worker(const Json& payload, const WebFetchOptions& options) {
  std::optional<Result<Json>> outcome;
  try {
    std::thread worker([copy = payload, &options, &outcome] {
      try {
        outcome.emplace(run_web_fetch(copy, options));
      } catch (...) {
        outcome.emplace(make_error("web.fetch worker panicked"));
      }
    });
    worker.join();
  } catch (const std::system_error& e) {
    return make_error(std::string("failed to start web.fetch worker: ") + e.what());
  }
  if (!outcome) return make_error("web.fetch worker panicked");
  return std::move(*outcome);
}

}  // namespace zarvo
