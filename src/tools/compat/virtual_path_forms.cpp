// The virtual-path tools "Read", "List", "Search" and "Write": the path's
// scheme picks a workflow action or a scoped resource call.
#include <vector>

#include "helpers/text_basics.h"
#include "tools/compat/legacy_tool_call.h"
#include "tools/compat/legacy_tool_parts.h"

namespace zarvo {

namespace {

const std::vector<std::string_view> kAssetSchemes = {"asset", "assets", "subject", "subjects"};
const std::vector<std::string_view> kProfileSchemes = {"profile", "profiles"};
const std::vector<std::string_view> kWebSchemes = {"http", "https"};

// One legacy call over a path, with what every translation of it shares.
struct PathCall {
  std::string name;  // "Read", "List", "Search" or "Write"
  Json args;         // lifted arguments
  std::string path;
  std::string scheme;
  std::string rest;

  TranslatedToolCall action(const std::string& action, const Json& payload) const {
    return build_workflow_action_call(action, payload, name, path);
  }
  TranslatedToolCall command(const std::string& command, const Json& payload) const {
    return build_workflow_command_call(command, payload, name, path);
  }
  TranslatedToolCall resource(const std::string& action) const {
    return build_knowledge_resource_call_at(action, rest, args, name);
  }
  bool scheme_is(const std::vector<std::string_view>& schemes) const {
    for (std::string_view candidate : schemes) {
      if (scheme == candidate) return true;
    }
    return false;
  }
  // The rest without "/" at both ends.
  std::string_view bare_rest() const {
    std::string_view text = rest;
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
  }
};

std::string web_url(const std::string& rest) {
  std::string_view url = trim_view(rest);
  if (starts_with(url, "http://") || starts_with(url, "https://")) return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return "https://" + std::string(url);
}

TranslatedToolCall web_fetch(const PathCall& call, std::string url) {
  Json payload{{"url", std::move(url)}};
  copy_field_renamed(payload, call.args, "limit", "maxChars");
  copy_fields_if_present(payload, call.args, {"maxChars", "includeLinks"});
  return call.action("web.fetch", payload);
}

// A profile document by name: the bundle for an empty name or "bundle".
TranslatedToolCall profile_read(const PathCall& call, std::string_view document) {
  if (is_blank(document) || document == "bundle") return call.action("torvane.profile.bundle", Json::object());
  return call.action("torvane.profile.read", Json{{"docType", normalize_profile_doc_type(document)}});
}

// The document after "profile" of a "torvane://profile/..." path.
std::optional<std::string_view> torvane_profile_document(const PathCall& call) {
  std::string_view bare = call.bare_rest();
  if (!starts_with(bare, "profile")) return std::nullopt;
  bare.remove_prefix(7);
  while (!bare.empty() && bare.front() == '/') bare.remove_prefix(1);
  return bare;
}

TranslatedToolCall read_call(const PathCall& call) {
  if (call.scheme == "web") return web_fetch(call, web_url(call.rest));
  if (call.scheme_is(kWebSchemes)) return web_fetch(call, call.path);
  if (call.scheme_is(kAssetSchemes) && !call.bare_rest().empty()) {
    return call.action("assets.get", Json{{"id", first_path_segment(call.rest)}});
  }
  if (call.scheme == "editor") return TranslatedToolCall{};
  if (call.scheme_is(kProfileSchemes)) return profile_read(call, call.rest);
  if (call.scheme == "torvane") {
    if (auto document = torvane_profile_document(call)) return profile_read(call, *document);
  }
  if (call.scheme == "knowledge") return call.resource("knowledge.read");
  if (call.scheme == "manuscripts") {
    if (call.rest == "current") return call.action("manuscripts.readCurrent", Json::object());
    return call.action("manuscripts.read", Json{{"path", call.rest}});
  }
  return call.resource("workspace.read");
}

TranslatedToolCall list_call(const PathCall& call) {
  if (call.scheme_is(kAssetSchemes)) {
    if (!call.bare_rest().empty()) return call.action("assets.get", Json{{"id", first_path_segment(call.rest)}});
    return call.action("assets.search", Json{{"query", ""}});
  }
  if (call.scheme == "memory") return call.action("memory.list", Json::object());
  if (call.scheme_is(kProfileSchemes)) return call.action("torvane.profile.bundle", Json::object());
  if (call.scheme == "torvane" && torvane_profile_document(call)) {
    return call.action("torvane.profile.bundle", Json::object());
  }
  if (call.scheme == "knowledge") return call.resource("knowledge.list");
  if (call.scheme == "manuscripts") return call.action("manuscripts.list", Json::object());
  return call.resource("workspace.list");
}

TranslatedToolCall search_call(const PathCall& call) {
  if (call.scheme == "web") {
    return call.command("help", Json{{"resource", "web"}, {"operation", "search"}, {"input", call.args}});
  }
  if (call.scheme_is(kAssetSchemes)) {
    Json payload = Json::object();
    copy_fields_if_present(payload, call.args, {"query", "limit"});
    return call.action("assets.search", payload);
  }
  if (call.scheme == "memory") {
    Json payload = Json::object();
    copy_fields_if_present(payload, call.args, {"query"});
    return call.action("memory.search", payload);
  }
  if (call.scheme == "knowledge") return call.resource("knowledge.search");
  return call.resource("workspace.search");
}

TranslatedToolCall write_call(const PathCall& call) {
  auto content_member = call.args.find("content");
  const Json content = content_member != call.args.end() ? *content_member : Json("");
  if (call.scheme == "editor") return TranslatedToolCall{};
  if (call.scheme_is(kProfileSchemes)) {
    return call.action("torvane.profile.update",
                       Json{{"docType", normalize_profile_doc_type(call.rest)}, {"markdown", content}});
  }
  if (call.scheme == "manuscripts" && (is_blank(call.rest) || call.rest == "current")) {
    return call.action("manuscripts.writeCurrent", Json{{"content", content}});
  }
  return call.command("help write", Json{{"path", call.path}, {"content", content}});
}

}  // namespace

TranslatedToolCall translate_virtual_path_call(const std::string& name, const Json& arguments) {
  PathCall call;
  call.name = name;
  call.args = lift_payload_fields(arguments);
  auto path = call.args.find("path");
  if (path != call.args.end() && path->is_string()) {
    call.path = path->get<std::string>();
  } else if (name == "List" || name == "Search") {
    call.path = "workspace://";
  }
  std::tie(call.scheme, call.rest) = split_virtual_path(call.path);
  if (name == "Read") return read_call(call);
  if (name == "List") return list_call(call);
  if (name == "Search") return search_call(call);
  return write_call(call);
}

}  // namespace zarvo
