// The official default models and the repair of routes without a model.
#include "ai_model_manager/official_defaults.h"

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_config_file.h"
#include "ai_model_manager/model_route_table.h"
#include "ai_model_manager/route_resolution.h"
#include "app_state/store_access.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "official_support/official_session.h"

namespace zarvo {

bool routes_lack_model(const Json& settings) {
  Json routes = read_model_routes(settings);
  for (const ModelRouteInfo& info : kModelRoutes) {
    std::string name(info.name);
    const Json route = routes.contains(name) ? routes[name] : Json::object();
    std::string model = json_text(route, "model");
    if (model.empty()) model = json_text(route, "modelName");
    if (model.empty()) model = json_text(settings, info.legacy_key);
    if (model.empty()) return true;
  }
  return false;
}

Result<bool> apply_official_default_models(Json& settings) {
  if (!routes_lack_model(settings)) return false;
  if (!official_session_api_key(settings)) return false;
  auto defaults = fetch_official_default_models(settings);
  if (!defaults.ok()) return Error{"获取官方默认模型失败：" + defaults.error()};
  // The merge of the published defaults belongs to the official service
  // client, which this build does not carry; its fetch above answers so.
  return false;
}

Result<bool> refresh_official_default_models(AppState& state, const std::string& source, bool emit) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(bool changed, apply_official_default_models(settings));
  if (!changed) return false;
  ZARVO_TRY_ASSIGN(auto copy, change_store(state, [&](AppStore& store) {
                     Json& stored = store_settings(store);
                     stored = settings;
                     normalize_model_settings(stored);
                     return StoreChange<std::shared_ptr<const AppStore>>{snapshot_app_store(store), true};
                   }));
  ZARVO_TRY_STATUS(persist_app_store(state.store_path, *copy));
  ZARVO_TRY_STATUS(save_model_config_file(state.store_path, store_settings(*copy)));
  if (emit) emit_event("settings:updated", Json{{"source", source}, {"updatedAt", now_millis_text()}});
  return true;
}

}  // namespace zarvo
