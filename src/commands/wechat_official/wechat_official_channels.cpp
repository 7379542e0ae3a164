// The WeChat official account channels. The store is touched only inside the
// short closures of wechat_bindings.h; the requests to WeChat, the cover's
// loading and the record's writing run outside the store lock, on the copy
// of the binding found first.
#include "commands/wechat_official/wechat_official_channels.h"

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/workspace.h"
#include "commands/wechat_official/wechat_bindings.h"
#include "commands/wechat_official/wechat_client.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "media/image_source.h"

namespace zarvo {

namespace {

std::optional<std::string> payload_text(const Json& payload, std::string_view key) {
  return json_non_empty_string(payload, key);
}

Json refused(std::string error) { return Json{{"success", false}, {"error", std::move(error)}}; }

std::optional<std::string> first_text(const Json& payload, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (auto text = payload_text(payload, key)) return text;
  return std::nullopt;
}

// The cover as a media id of WeChat: the source loaded into the covers
// folder (a local file only from where the window may read) and uploaded.
// Any failure leaves no cover. The covers folder (0700) is reached beneath
// the drafts' folder held, no link on the way.
Result<std::optional<std::string>> upload_cover(AppState& state, const HeldFolder& drafts, const std::string& token,
                                                const std::string& source) {
  if (!drafts.make_folders("covers", 0700).ok()) return std::optional<std::string>();
  auto covers = drafts.folder("covers");
  if (!covers.ok()) return std::optional<std::string>();
  auto image = load_image_source(source, *covers);
  if (!image.ok()) return std::optional<std::string>();
  // What is sent is what was opened and judged (the covers folder lies in
  // the workspace too), never the name read again.
  auto opened = open_confined_file(state, *image);
  if (!opened.ok()) return std::optional<std::string>();
  auto media_id = upload_wechat_image_material(token, *opened);
  if (!media_id.ok()) return std::optional<std::string>();
  return std::optional<std::string>(*media_id);
}

// The record's name: both parts made flat; cut to fit one Linux name.
std::string draft_record_name(const std::string& binding_name, const std::string& media_id) {
  std::string stem = path_to_slug(binding_name) + "-" + path_to_slug(media_id);
  if (stem.size() > 252) stem = std::string(text_byte_prefix(stem, 252));
  return stem + ".md";
}

}  // namespace

std::string wechat_draft_record_text(const std::string& title, const std::string& binding_name,
                                     const std::string& app_id, const std::string& source_path,
                                     const std::string& created_at, const std::string& content) {
  std::string text = "# " + title + "\n\n";
  text += "> Binding: " + binding_name + " (" + app_id + ")\n";
  text += "> Source: " + source_path + "\n";
  text += "> Created: " + created_at + "\n\n";
  text += content;
  return text;
}

Result<Json> wechat_official_bind(AppState& state, const Json& payload) {
  auto app_id = payload_text(payload, "appId");
  auto secret = payload_text(payload, "secret");
  if (!app_id || !secret) return refused(kWechatBindMissing);
  WechatBindRequest request;
  request.app_id = *app_id;
  request.secret = *secret;
  request.name = payload_text(payload, "name").value_or("微信公众号 " + std::string(text_char_prefix(*app_id, 6)));
  for (auto [text, field] : {std::pair{&request.app_id, "appId"}, {&request.name, "name"}, {&request.secret, "secret"}})
    if (auto bounded = check_text_bound(*text, field); !bounded.ok()) return refused(bounded.error());
  const Json* set_active = find_member(payload, "setActive");
  request.set_active = !(set_active && set_active->is_boolean()) || set_active->get<bool>();
  // The credentials are checked before anything is stored; the token goes.
  ZARVO_TRY_STATUS(fetch_wechat_access_token(request.app_id, request.secret));
  request.verified_at = now_millis_text();
  ZARVO_TRY_ASSIGN(WechatOfficialBindingRecord stored, upsert_wechat_binding(state, request));
  return Json{{"success", true}, {"binding", wechat_binding_public_json(stored)}};
}

Result<Json> wechat_official_unbind(AppState& state, const Json& payload) {
  ZARVO_TRY_STATUS(remove_wechat_bindings(state, payload_text(payload, "bindingId")));
  return Json{{"success", true}};
}

Result<Json> wechat_official_get_status(AppState& state, const Json&) { return wechat_binding_status(state); }

Result<Json> wechat_official_create_draft(AppState& state, const Json& payload) {
  auto content = payload_text(payload, "content");
  if (!content) return refused(kWechatDraftEmpty);
  const std::string title = payload_text(payload, "title").value_or("Untitled");
  ZARVO_TRY_ASSIGN(auto binding, find_wechat_binding(state, payload_text(payload, "bindingId")));
  if (!binding) return refused(kWechatNotBound);
  // The drafts' folder held before anything is sent: a link in its place is
  // refused with no draft made anywhere.
  ZARVO_TRY_ASSIGN(HeldFolder drafts,
                   held_workspace_folder(state, std::filesystem::path("wechat-official") / "drafts"));
  const std::string digest(text_char_prefix(*content, kWechatDigestChars));

  const Json* metadata = find_member(payload, "metadata");
  std::optional<std::string> thumb = first_text(payload, {"thumbMediaId", "coverMediaId"});
  if (!thumb && metadata) thumb = first_text(*metadata, {"thumbMediaId", "coverMediaId"});

  std::optional<std::string> token;
  if (binding->secret && !is_blank(*binding->secret))
    token = try_wechat_access_token(binding->app_id, *binding->secret);
  if (!thumb && token)
    if (auto source = pick_cover_image_source(payload)) {
      ZARVO_TRY_ASSIGN(thumb, upload_cover(state, drafts, *token, *source));
    }

  std::optional<std::string> media_id;
  if (token) media_id = try_add_wechat_draft(thumb, title, *content, digest, *token);
  const bool remote = media_id.has_value();
  if (!media_id) media_id = timestamped_id("wechat-draft");

  const std::string name = draft_record_name(binding->name, *media_id);
  const std::filesystem::path record = drafts.shown(name);
  ZARVO_TRY_STATUS(drafts.write_file(name, wechat_draft_record_text(title, binding->name, binding->app_id,
                                                                    payload_text(payload, "sourcePath").value_or(""),
                                                                    now_millis_text(), *content)));
  return Json{{"success", true},      {"title", title},          {"digest", digest},
              {"mediaId", *media_id}, {"path", record.string()}, {"remote", remote}};
}

}  // namespace zarvo
