// Cover generation and the cover list.
#include "commands/knowledge/cover_channels.h"

#include <fcntl.h>

#include <chrono>
#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "auth/auth_state_sync.h"
#include "commands/system/app_channels.h"
#include "commands/system/desktop_services.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "file_refs/asset_url.h"
#include "helpers/mime_type.h"
#include "media_providers/placeholder_svg.h"
#include "logging/host_log.h"
#include "media/cover_assets.h"
#include "media/image_source.h"
#include "media_providers/image_generation.h"
#include "official_support/official_realm.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kReferenceMaxBytes = 20ull << 20;

Json refusal(std::string_view text) { return Json{{"success", false}, {"error", text}}; }

bool switch_is(const Json& payload, std::string_view key, bool value) {
  const Json* switches = find_member(payload, "promptSwitches");
  if (!switches || !switches->is_object()) return false;
  auto flag = json_bool_member(*switches, key);
  return flag && *flag == value;
}

std::optional<std::string> format_cover_title_entry(const Json& entry) {
  auto text = json_non_empty_string(entry, "text");
  if (!text) return std::nullopt;
  return json_non_empty_string(entry, "type").value_or("main") + "：" + *text;
}

// A reference as the provider receives it: a data URL. Web addresses come
// through the checked exchange; local files only where file references may
// lead.
Result<std::string> reference_data_url(AppState& state, const std::string& source) {
  if (starts_with(source, "data:")) return source;
  std::string bytes;
  std::string mime;
  if (starts_with(text_ascii_lower(source), "http://") || starts_with(text_ascii_lower(source), "https://")) {
    // Fetched into a private folder of the program's own, never the workspace.
    ZARVO_TRY_ASSIGN(bytes, download_web_image_bytes(source, kReferenceMaxBytes, std::chrono::milliseconds(20000)));
    mime = "image/png";
  } else {
    auto path = asset_url_to_local_path(source);
    if (!path) return Error{"未找到可用图片源", ErrorKind::NotFound};
    // Read through what was opened and judged, never by the name again.
    ZARVO_TRY_ASSIGN(OpenedFile opened, open_confined_file(state, *path));
    if (opened.size > kReferenceMaxBytes) return Error{"参考图超过 20 MiB"};
    auto read = read_opened_file(opened, kReferenceMaxBytes);
    if (!read.ok() && read.error_kind() == ErrorKind::InvalidInput) return Error{"参考图超过 20 MiB"};
    ZARVO_TRY_ASSIGN(bytes, std::move(read));
    mime = guess_mime_type(opened.real_path).mime;
  }
  return "data:" + mime + ";base64," + encode_base64(bytes);
}

// A new file "cover-<ms>-<n>.png" in the folder held, created exclusively
// beneath it so two requests in one millisecond never write one file.
Result<std::pair<std::string, fs::path>> claim_cover_file(const HeldFolder& generated, int64_t n) {
  const int64_t start = now_millis();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = "cover-" + std::to_string(start + attempt) + "-" + std::to_string(n) + ".png";
    Result<OwnedFd> claimed = generated.open_file(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (claimed.ok()) return std::make_pair(name, generated.shown(name));
    if (claimed.error_kind() == ErrorKind::Refused || !generated.entry(name)) return std::move(claimed).take_error();
  }
  return Error{"could not choose a new file name in " + generated.path().string()};
}

}  // namespace

int64_t cover_request_count(const Json& payload) {
  const Json* count = find_member(payload, "count");
  if (!count || !count->is_number_integer()) return 1;
  if (count->is_number_unsigned() && count->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return 1;
  int64_t n = count->get<int64_t>();
  return std::clamp<int64_t>(n, 1, 4);
}

std::string build_cover_prompt(const Json& payload) {
  std::vector<std::string> lines{"你要生成一张适合中文内容平台信息流点击的封面图。",
                                 "画面比例固定为 3:4，标题区域必须清晰、可读、适合直接作为封面文案。",
                                 "不要出现提示词原文、排版说明、水印、AI 字样或调试文字。"};
  bool template_image = json_non_empty_string(payload, "templateImage").has_value();
  bool base_image = json_non_empty_string(payload, "baseImage").has_value();
  if (template_image && base_image) {
    lines.push_back("参考图顺序必须按以下规则理解：图1是我想学习的封面图风格，图2是需要被改造成封面的底图。");
    lines.push_back("请保留图2的核心主体、真实内容和空间关系，把图2做成和图1一样风格的中文封面图。");
  } else if (template_image) {
    lines.push_back(
        "当前只提供了 1 张参考图：图1是封面风格参考，请学习它的构图、标题层级、字体气质、色彩氛围和信息密度，但不要照抄具体文案。");
    lines.push_back("请根据用户给出的标题或标题方向重新生成一张完整中文封面。");
  } else if (base_image) {
    lines.push_back("当前只提供了 1 张参考图：图1是需要被改造成封面的底图。");
    lines.push_back("请保留图1的核心主体、真实内容和空间关系，在此基础上补足封面级标题排版、视觉焦点和信息流点击感。");
  } else {
    lines.push_back("当前没有参考图，请直接根据标题、标题方向和风格要求生成一张完整中文封面。");
    lines.push_back("画面需要有明确主体、清晰视觉焦点和适合信息流点击的封面构图。");
  }
  if (auto name = json_non_empty_string(payload, "templateName")) lines.push_back("当前使用模板：" + *name + "。");
  if (json_non_empty_string(payload, "titleMode") == "prompt") {
    lines.push_back(
        "标题生成方式：用户不直接给标题，你需要先判断最适合写在封面上的主标题、副标题、角标或标签词，再把它们自然排进画面。");
    if (auto brief = json_non_empty_string(payload, "titlePrompt")) {
      lines.push_back("用户给你的标题方向与要求：" + *brief);
      lines.push_back("不要整段照抄上面的说明，要提炼成短句、强记忆点、适合封面点击的中文文案。");
    }
  } else if (const Json* titles = find_member(payload, "titles"); titles && titles->is_array()) {
    std::vector<std::string> entries;
    for (const Json& entry : *titles)
      if (auto text = format_cover_title_entry(entry)) entries.push_back(*text);
    if (!entries.empty())
      lines.push_back("标题生成方式：优先使用并忠实体现以下标题组，不要随意偏离核心信息。" +
                      join_texts(entries, " / "));
  }
  if (auto guide = json_non_empty_string(payload, "titleGuide")) lines.push_back("标题风格参考：" + *guide);
  if (auto hint = json_non_empty_string(payload, "styleHint")) lines.push_back("模板风格参考：" + *hint);
  std::vector<std::string> constraints;
  if (template_image) {
    if (!switch_is(payload, "learnTypography", false))
      constraints.push_back("尽量学习模板图的标题字体、字重、描边、阴影和排版节奏");
    if (!switch_is(payload, "learnColorMood", false)) constraints.push_back("尽量学习模板图的主辅色与整体色彩氛围");
  }
  if (switch_is(payload, "beautifyFace", true)) constraints.push_back("人物允许轻度自然美颜，但不能失真");
  if (switch_is(payload, "replaceBackground", true)) constraints.push_back("允许在不破坏主体的前提下重绘或替换背景");
  if (!constraints.empty()) lines.push_back("额外生成约束：" + join_texts(constraints, "；") + "。");
  return join_texts(lines, "\n");
}

Json build_cover_generation_input(const Json& payload, const std::string& prompt) {
  std::vector<std::string> collected;
  for (const char* key : {"templateImage", "baseImage"})
    if (auto text = json_non_empty_string(payload, key)) collected.push_back(*text);
  if (const Json* refs = find_member(payload, "referenceImages"); refs && refs->is_array())
    for (const Json& ref : *refs)
      if (auto text = json_self_text(ref)) collected.push_back(*text);
  std::vector<std::string> references;
  for (auto& ref : collected)
    if (references.empty() || references.back() != ref) references.push_back(ref);
  if (references.size() > 4) references.resize(4);
  auto quality = json_non_empty_string(payload, "quality");
  Json input{{"prompt", prompt},
             {"count", 1},
             {"quality", quality ? Json(*quality) : Json(nullptr)},
             {"aspectRatio", "3:4"}};
  if (!references.empty()) {
    input["generationMode"] = "reference-guided";
    input["referenceImages"] = references;
  }
  return input;
}

Result<Json> cover_generate(AppState& state, const Json& payload) {
  int64_t count = cover_request_count(payload);
  auto template_name = json_non_empty_string(payload, "templateName");
  auto provider = json_non_empty_string(payload, "provider");
  auto provider_template = json_non_empty_string(payload, "providerTemplate");
  auto model = json_non_empty_string(payload, "model");
  auto quality = json_non_empty_string(payload, "quality");
  std::string prompt = build_cover_prompt(payload);
  ZARVO_TRY_ASSIGN(Json settings, with_store(state, [](const AppStore& store) { return store_settings(store); }));
  settings = settings_with_auth_state(state, settings);
  auto endpoint = resolve_image_endpoint(settings);
  bool allow_placeholder = json_bool_member(payload, "allowPlaceholderFallback").value_or(false);
  // The list is loaded first, so the catalog written afterwards keeps the covers made before.
  (void)ensure_cover_assets_loaded(state);

  std::vector<CoverAssetRecord> records;
  for (int64_t n = 1; n <= count; ++n) {
    // Each cover is made, written and given back beneath cover/generated
    // held: a link in place of it, or of the cover folder, is refused.
    ZARVO_TRY_ASSIGN(HeldFolder generated, held_workspace_folder(state, "cover/generated"));
    ZARVO_TRY_ASSIGN(auto claimed, claim_cover_file(generated, n));
    const auto& [file_name, image_path] = claimed;
    std::string title = template_name.value_or("Cover");
    if (count > 1) title += " " + std::to_string(n);
    auto placeholder = [&]() -> Status {
      return generated.write_file(file_name,
                                  placeholder_cover_svg_text(title, std::string(text_char_prefix(prompt, 48)),
                                                             "#F2B544"));
    };
    auto give_up = [&](std::string error) -> Error {
      (void)generated.remove(file_name);
      return Error{std::move(error)};
    };
    if (!endpoint) {
      if (!allow_placeholder) {
        log_debug(state, "[cover-gen] missing provider config title=" + title);
        return give_up("封面生成未执行：请先在设置中配置生图 Endpoint、API Key 和模型。");
      }
      ZARVO_TRY_STATUS(placeholder());
    } else {
      std::string use_model = model.value_or(endpoint->model);
      std::string use_provider = provider.value_or(endpoint->provider);
      std::string use_template = provider_template.value_or(endpoint->provider_template);
      log_debug(state, "[cover-gen] request:start endpoint=" + endpoint->endpoint + " provider=" + use_provider +
                           " template=" + use_template + " model=" + use_model + " title=" + title);
      Json input = build_cover_generation_input(payload, prompt);
      Result<Json> answer = Error{""};
      if (input.contains("referenceImages")) {
        Json converted = Json::array();
        Status refs_ok;
        for (const Json& ref : input["referenceImages"]) {
          auto data_url = reference_data_url(state, ref.get<std::string>());
          if (!data_url.ok()) {
            refs_ok = std::move(data_url).take_error();
            break;
          }
          converted.push_back(std::move(data_url).value());
        }
        if (refs_ok.ok()) input["referenceImages"] = std::move(converted);
        else answer = Error{refs_ok.error()};
      }
      ImageEndpoint chosen = *endpoint;
      chosen.model = use_model;
      chosen.provider = use_provider;
      chosen.provider_template = use_template;
      // The references are data URLs already: no local file is read here.
      if (answer.ok() || answer.error().empty())
        answer = image_provider_request(chosen, input,
                                        ImageRequestContext{ReferenceFileGate{},
                                                            is_official_request_url(settings, chosen.endpoint)});
      if (!answer.ok()) {
        log_debug(state, "[cover-gen] request:error endpoint=" + endpoint->endpoint + " provider=" + use_provider +
                             " template=" + use_template + " model=" + use_model + " error=" + answer.error());
        if (!allow_placeholder) return give_up("封面生成请求失败：" + answer.error());
        ZARVO_TRY_STATUS(placeholder());
      } else {
        Status saved = [&]() -> Status {
          ZARVO_TRY_ASSIGN(std::string bytes,
                           generated_image_bytes(result_payload(answer.value()), endpoint->endpoint));
          return generated.write_file(file_name, bytes);
        }();
        if (saved.ok()) {
          log_debug(state, "[cover-gen] request:ok path=" + image_path.string() + " provider=" + use_provider +
                               " template=" + use_template + " model=" + use_model);
        } else {
          log_debug(state, "[cover-gen] asset:write-error path=" + image_path.string() + " error=" + saved.error());
          if (!allow_placeholder) return give_up("封面生成结果写入失败：" + saved.error());
          ZARVO_TRY_STATUS(placeholder());
        }
      }
    }
    CoverAssetRecord record;
    record.id = timestamped_id("cover");
    record.title = title;
    record.template_name = template_name;
    record.prompt = prompt;
    record.provider = provider;
    record.provider_template = provider_template;
    record.model = model;
    record.aspect_ratio = "3:4";
    record.quality = quality;
    record.relative_path = "generated/" + file_name;
    record.preview_url = path_to_file_url(image_path.string());
    record.exists = true;
    record.updated_at = now_millis_text();
    records.push_back(std::move(record));
  }
  ZARVO_TRY_STATUS(record_cover_generation(state, records, template_name, endpoint.has_value(), prompt));
  ZARVO_TRY_STATUS(write_cover_catalog(state));
  Json list = Json::array();
  for (const auto& r : records) list.push_back(record_to_value(r));
  return Json{{"success", true}, {"assets", std::move(list)}};
}

Result<Json> cover_list(AppState& state, const Json&) {
  (void)ensure_cover_assets_loaded(state);
  return list_cover_assets(state);
}

Result<Json> cover_open(AppState& state, const Json& payload) {
  std::string id = json_non_empty_string(payload, "assetId").value_or("");
  ZARVO_TRY_ASSIGN(auto record, find_cover_asset(state, id));
  if (!record) return refusal("封面资产不存在");
  std::optional<std::string> target;
  if (record->relative_path)
    if (auto cover_dir = workspace_cover_dir(state); cover_dir.ok())
      target = (cover_dir.value() / *record->relative_path).string();
  if (!target) target = record->preview_url;
  if (!target) return refusal("封面资产没有可打开的路径");
  auto local = asset_url_to_local_path(*target);
  auto opened = local ? open_confined_file(state, *local) : Result<OpenedFile>(Error{kOutsideAllowedFolders});
  if (!opened.ok()) return refusal(kOutsideAllowedFolders);
  // The desktop shows the file by the real path of what was opened and
  // judged (a name only: nothing here reads it), once the opener's guard
  // let it pass: an opener runs a program or a desktop entry it is handed.
  if (Status openable = check_openable_path(opened->real_path, openable_roots(state)); !openable.ok())
    return refusal(openable.error());
  ZARVO_TRY_STATUS(current_desktop_services().open_target(opened->real_path.string()));
  return Json{{"success", true}, {"path", *target}};
}

Result<Json> cover_open_root(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  ZARVO_TRY_STATUS(current_desktop_services().open_target(cover_dir.string()));
  return Json{{"success", true}, {"path", cover_dir.string()}};
}

Result<Json> animation_elements_open_root(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(fs::path dir, workspace_remotion_elements_dir(state));
  ZARVO_TRY_STATUS(current_desktop_services().open_target(dir.string()));
  return Json{{"success", true}, {"path", dir.string()}};
}

}  // namespace zarvo
