#include "tools/app_cli/skills_namespace.h"

#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/command_sources.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

std::optional<std::string> first_positional(const CommandSources& s) {
  if (s.parsed.positional.empty()) return std::nullopt;
  return s.parsed.positional[0];
}

// The option "name", else the payload's name, else the first positional word.
std::optional<std::string> skill_name_argument(const CommandSources& s) {
  auto name = s.text({"name"}, {"name", "skillName"});
  return name ? name : first_positional(s);
}

Result<Json> named(const InteractiveToolContext& ctx, const std::string& verb, const CommandSources& s) {
  auto name = skill_name_argument(s);
  if (!name) return Error{"skills " + verb + " requires --name"};
  return invoke_workflow_channel(ctx, "skills:" + verb, Json{{"name", *name}});
}

Result<Json> install_from_repo(const InteractiveToolContext& ctx, const CommandSources& s) {
  auto source = s.option_text({"source", "url", "repo"});
  if (!source) source = first_positional(s);
  if (!source) source = s.payload_text({"source", "url", "repo"});
  if (!source) return Error{"skills install-from-repo requires --source"};
  return invoke_workflow_channel(ctx, "skills:install-from-repo",
                                 Json{{"source", *source},
                                      {"ref", text_or_null(s.text({"ref"}, {"ref", "refName"}))},
                                      {"path", text_or_null(s.text({"path"}, {"path"}))},
                                      {"paths", s.value_or("paths", nullptr)},
                                      {"scope", text_or_null(s.text({"scope"}, {"scope"}))}});
}

}  // namespace

Result<Json> app_cli_skills_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                   const Json& payload) {
  if (words.empty()) return app_cli_help("skills");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const CommandSources s = command_sources(std::move(parsed), payload);
  const std::string& verb = words[0];
  if (verb == "list") return invoke_workflow_channel(ctx, "skills:list", Json{{"includeBody", false}});
  if (verb == "save") {
    auto location = s.text({"location"}, {"location"});
    if (!location) return Error{"skills save requires --location"};
    return invoke_workflow_channel(ctx, "skills:save",
                                   Json{{"location", *location},
                                        {"content", s.text({"content"}, {"content"}).value_or("")}});
  }
  if (verb == "invoke") {
    auto name = skill_name_argument(s);
    if (!name) return Error{"skills invoke requires --name"};
    return invoke_workflow_channel(ctx, "skills:invoke",
                                   Json{{"name", *name},
                                        {"sessionId", text_or_null(ctx.session_id)},
                                        {"runtimeMode", ctx.runtime_mode}});
  }
  // An installed skill starts off; only the user turns it on.
  if (verb == "enable") return Error{kUserOnlyApprovalText, ErrorKind::UserOnly};
  if (verb == "disable" || verb == "create") return named(ctx, verb, s);
  if (verb == "uninstall" || verb == "delete") {
    auto name = skill_name_argument(s);
    if (!name) return Error{"skills uninstall requires --name"};
    return invoke_workflow_channel(ctx, "skills:uninstall",
                                   Json{{"name", *name}, {"scope", text_or_null(s.text({"scope"}, {"scope"}))}});
  }
  if (verb == "market-install") {
    auto slug = s.option_text({"slug"});
    if (!slug) slug = first_positional(s);
    if (!slug) return Error{"skills market-install requires --slug"};
    return invoke_workflow_channel(ctx, "skills:market-install", Json{{"slug", *slug}});
  }
  if (verb == "install-from-repo" || verb == "install-from-github") return install_from_repo(ctx, s);
  return Error{"unsupported skills action: " + verb};
}

}  // namespace zarvo
