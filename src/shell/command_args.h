// Reading a window command's arguments: each parameter is one member of the
// argument object, named in camelCase; the first that cannot be read ends the
// command with an "invalid args" text that names the parameter, the command
// and the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "records/record.h"
#include "shell/window_call.h"

namespace zarvo {

// "invalid args `<param>` for command `<command>`: <reason>"
std::string invalid_args_text(std::string_view param, std::string_view command, std::string_view reason);

// The member `key` of the call's arguments, JSON null included; nullptr when
// it is absent (or the arguments are no object). Fails with the bytes-payload
// reason when the body was raw bytes.
Result<const Json*> arg_member(const WindowCall& call, std::string_view key);

// A required member read as T (text, number, boolean or record). Absent is a
// missing key; JSON null is a value of the wrong type, except for a record,
// which counts it as missing.
template <class T>
Result<T> read_required_arg(const WindowCall& call, std::string_view key) {
  ZARVO_TRY_ASSIGN(const Json* member, arg_member(call, key));
  if (!member || (RecordKind<T> && member->is_null())) {
    return Error{
        invalid_args_text(key, call.command, "command " + call.command + " missing required key " + std::string(key))};
  }
  auto value = read_json_value_as<T>(*member);
  if (!value.ok()) return Error{invalid_args_text(key, call.command, value.error())};
  return std::move(value).value();
}

// An optional member read as T; absent or null is unset.
template <class T>
Result<std::optional<T>> read_optional_arg(const WindowCall& call, std::string_view key) {
  ZARVO_TRY_ASSIGN(const Json* member, arg_member(call, key));
  if (!member || member->is_null()) return std::optional<T>{};
  auto value = read_json_value_as<T>(*member);
  if (!value.ok()) return Error{invalid_args_text(key, call.command, value.error())};
  return std::optional<T>(std::move(value).value());
}

}  // namespace zarvo
