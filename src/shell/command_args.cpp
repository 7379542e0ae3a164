// Argument reading for the window commands.
#include "shell/command_args.h"

namespace zarvo {

std::string invalid_args_text(std::string_view param, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(param);
  text += "` for command `";
  text.append(command);
  text += "`: ";
  text.append(reason);
  return text;
}

Result<const Json*> arg_member(const WindowCall& call, std::string_view key) {
  if (!call.args) {
    return Error{invalid_args_text(key, call.command,
                                   "command " + call.command + " expected a value for key " + std::string(key) +
                                       " but the IPC call used a bytes payload")};
  }
  const Json& args = *call.args;
  if (!args.is_object()) return static_cast<const Json*>(nullptr);
  auto it = args.find(std::string(key));
  if (it == args.end()) return static_cast<const Json*>(nullptr);
  return &*it;
}

}  // namespace zarvo
