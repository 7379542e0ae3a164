// The turn system prompt.
#include "agent/turn_system_prompt.h"

#include "agent/runtime_system_prompt.h"
#include "helpers/json_members.h"
#include "session/session_turn_facts.h"

namespace zarvo {
namespace {

// The first of the keys that holds a non-blank text, trimmed; empty otherwise.
std::string first_text(const Json& metadata, std::initializer_list<std::string_view> keys) {
  return first_payload_text(metadata, keys).value_or("");
}

std::string manuscript_binding_block(const Json& metadata, const std::string& runtime_mode) {
  return "\n\n## 当前稿件编辑绑定\nruntime_mode: " + runtime_mode +
         "\ntitle: " + first_text(metadata, {"currentAuthoringTitle", "associatedPackageTitle"}) +
         "\ndraftType: " + first_text(metadata, {"associatedPackageKind"}) + "\nprojectPath: " +
         first_text(metadata,
                    {"currentAuthoringProjectPath", "associatedPackageFilePath", "associatedFilePath", "contextId"}) +
         "\ncontentPath: " + first_text(metadata, {"currentAuthoringContentPath", "currentAuthoringEntryPath"}) +
         "\n\n规则：当前会话只服务这个稿件；需要写入时只使用 `Write(path=\"manuscripts://current\", "
         "content=\"完整改稿正文\")`，不要创建新稿件，也不要扫描其他稿件来猜当前目标。工具成功后只是生成编辑器待审改稿"
         "提案，仍需用户在编辑器中接受。\n";
}

}  // namespace

std::string build_turn_system_prompt(AppState& state, const std::optional<std::string>& session_id,
                                     const std::string& runtime_mode) {
  std::string text = build_runtime_system_prompt(state, runtime_mode, session_id).system_prompt;
  if (!session_id) return text;
  auto language = session_output_language_policy(state, *session_id);
  if (language.ok() && language.value()) text += "\n\n" + *language.value();
  if (runtime_mode == "manuscript-editor") {
    auto metadata = get_chat_session_metadata(state, *session_id);
    if (metadata.ok() && metadata.value())
      text +=
          manuscript_binding_block(metadata.value()->is_object() ? *metadata.value() : Json::object(), runtime_mode);
  }
  auto resources = session_resources_prompt(state, *session_id);
  if (resources.ok() && resources.value()) text += "\n\n" + *resources.value();
  return text;
}

}  // namespace zarvo
