// The resource form: a bare or older resource verb turned into a scoped
// resource action, the scope argument made to agree with it.
#include "helpers/text_basics.h"
#include "tools/compat/legacy_forms.h"

namespace zarvo {

namespace {

std::string dotted(std::string text) {
  for (char& c : text) {
    if (c == '_' || c == '-') c = '.';
  }
  return text;
}

std::string scoped_action(const std::string& verb, const std::string& scope) {
  if (verb == "list" || verb == "read" || verb == "search") {
    return (scope == "knowledge" ? "knowledge." : "workspace.") + verb;
  }
  if (verb == "write") return "workspace.write";
  if (verb == "mkdir" || verb == "workspace.mkdir" || verb == "createdirectory" || verb == "create.directory" ||
      verb == "workspace.createdirectory" || verb == "workspace.create.directory") {
    return "workspace.createDirectory";
  }
  return verb;
}

}  // namespace

TranslatedToolCall translate_resource_form(const Json& arguments) {
  if (!arguments.is_object()) return TranslatedToolCall{"resource", Json::object()};
  Json input = lift_payload_fields(arguments);
  auto action = input.find("action");
  if (action == input.end() || !action->is_string()) return TranslatedToolCall{"resource", std::move(input)};

  const std::string trimmed = trim_text(action->get_ref<const std::string&>());
  auto scope_member = input.find("scope");
  const bool scope_is_text = scope_member != input.end() && scope_member->is_string();
  const std::string scope =
      scope_is_text ? text_ascii_lower(trim_view(scope_member->get_ref<const std::string&>())) : std::string();
  const std::string final_action = scoped_action(dotted(trimmed), scope);

  if (!final_action.empty()) input["action"] = final_action;
  if (scope_is_text && !scope.empty()) {
    if (starts_with(final_action, "workspace.")) {
      input.erase("scope");
    } else if (starts_with(final_action, "knowledge.") && scope != "knowledge") {
      input["scope"] = "knowledge";
    }
  }
  if (final_action != trimmed) {
    input["__compat"] = *build_compat_note("resource", trimmed, final_action);
  }
  return TranslatedToolCall{"resource", std::move(input)};
}

}  // namespace zarvo
