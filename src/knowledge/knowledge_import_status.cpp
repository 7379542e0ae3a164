// The knowledge import status document.
#include "knowledge/knowledge_import_status.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "knowledge/creator_account_hooks.h"
#include "knowledge/knowledge_index_calls.h"
#include "knowledge/media_asset_ingest.h"
#include "records/knowledge_records.h"
#include "records/archive_records.h"
#include "records/space_record.h"
#include "commerce/brand_capture_status.h"

namespace zarvo {

namespace {

struct PlatformAliases {
  std::string_view platform;
  std::vector<std::string_view> aliases;
};

const std::array<PlatformAliases, 3>& platform_aliases() {
  static const std::array<PlatformAliases, 3> table = {
      PlatformAliases{"xiaohongshu", {"xiaohongshu", "xhs", "rednote"}},
      PlatformAliases{"douyin", {"douyin"}},
      PlatformAliases{"bilibili", {"bilibili", "b站", "哔哩哔哩"}},
  };
  return table;
}

// The kinds the description lists; which ones the entry route takes is the
// ingest's to decide.
constexpr std::array<std::string_view, 28> kDescribedEntryKinds = {
    "youtube-video",  "xhs-note",       "xhs-video",      "xhs-blogger",      "xhs-comments",    "douyin-video",
    "link-article",   "wechat-article", "zhihu-answer",   "zhihu-article",    "knowledge-note",  "webpage",
    "article",        "text-note",      "bilibili-video", "bilibili-profile", "bilibili-search", "bilibili-page",
    "kuaishou-video", "kuaishou-page",  "tiktok-video",   "tiktok-page",      "reddit-post",     "reddit-page",
    "x-post",         "x-page",         "instagram-post", "instagram-page",
};

Json unbound(std::string_view platform) {
  return Json{{"platform", platform}, {"bound", false},      {"source", nullptr},
              {"profileId", nullptr}, {"username", nullptr}, {"id", nullptr}};
}

// A catalog count: an integer of the signed 64-bit range, else 0.
int64_t kind_count(const Json& page, const char* kind) {
  if (!page.is_object()) return 0;
  auto counts = page.find("kindCounts");
  if (counts == page.end() || !counts->is_object()) return 0;
  auto value = counts->find(kind);
  if (value == counts->end() || !value->is_number_integer()) return 0;
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return 0;
  return value->get<int64_t>();
}

Json routes() {
  return Json{{"entries", "/api/knowledge/entries"},
              {"xhsEntryV2", "/api/knowledge/xhs/v2/entries"},
              {"zhihuAnswers", "/api/knowledge/zhihu/answers"},
              {"zhihuArticles", "/api/knowledge/zhihu/articles"},
              {"documentSources", "/api/knowledge/document-sources"},
              {"mediaAssets", "/api/knowledge/media-assets"},
              {"brandWorkspace", "/api/knowledge/brand-workspace"},
              {"brandWorkspaceProductCaptures", "/api/knowledge/brand-workspace/product-captures"},
              {"batchIngest", "/api/knowledge/batch-ingest"}};
}

Json capabilities() {
  Json kinds = Json::array();
  for (std::string_view kind : kDescribedEntryKinds) kinds.push_back(kind);
  return Json{{"importApiVersions",
               Json{{"entries", Json::array({1})}, {"xhs", Json::array({1, 2})}, {"zhihu", Json::array({1})}}},
              {"sourceFields", Json::array({"sourceDomain", "sourceLink", "sourceUrl"})},
              {"entryKinds", std::move(kinds)},
              {"mediaAssetKinds", Json::array({"image"})},
              {"brandWorkspace",
               Json{{"brands", Json::array({"GET /brand-workspace/brands", "GET /brand-workspace/brands/{id}",
                                            "POST /brand-workspace/brands"})},
                    {"products", Json::array({"GET /brand-workspace/products/{id}", "POST /brand-workspace/products"})},
                    {"productCaptures", Json::array({"POST /brand-workspace/product-captures"})}}}};
}

}  // namespace

bool platform_matches_alias(std::string_view text, const std::vector<std::string_view>& aliases) {
  std::string lowered = text_ascii_lower(trim_view(text));
  if (lowered.empty()) return false;
  for (std::string_view alias : aliases)
    if (lowered == text_ascii_lower(alias)) return true;
  return false;
}

Json knowledge_platform_accounts(const AppStore& store) {
  Json out = Json::object();
  for (const PlatformAliases& entry : platform_aliases()) {
    const ArchiveProfileRecord* profile = nullptr;
    for (const ArchiveProfileRecord& p : store.archive_profiles)
      if (p.platform && platform_matches_alias(*p.platform, entry.aliases) &&
          (!profile || p.updated_at >= profile->updated_at))
        profile = &p;
    if (profile) {
      out[std::string(entry.platform)] =
          Json{{"platform", entry.platform}, {"bound", true}, {"source", "archive_profile"}, {"profileId", profile->id},
               {"username", profile->name},  {"id", nullptr}};
      continue;
    }
    const KnowledgeAuthorRecord* author = nullptr;
    for (const KnowledgeAuthorRecord& a : store.knowledge_authors)
      if (platform_matches_alias(a.platform, entry.aliases) && (!author || a.note_count >= author->note_count))
        author = &a;
    if (author) {
      out[std::string(entry.platform)] =
          Json{{"platform", entry.platform},
               {"bound", true},
               {"source", "knowledge_author"},
               {"profileId", author->id},
               {"username", author->name},
               {"id", author->platform_user_id ? Json(*author->platform_user_id) : Json(nullptr)}};
      continue;
    }
    out[std::string(entry.platform)] = unbound(entry.platform);
  }
  return out;
}

Json merge_platform_accounts(const Json& from_accounts, const Json& from_store) {
  Json out = Json::object();
  for (const PlatformAliases& entry : platform_aliases()) {
    std::string key(entry.platform);
    if (from_accounts.is_object()) {
      auto found = from_accounts.find(key);
      if (found != from_accounts.end() && found->is_object()) {
        auto bound = found->find("bound");
        if (bound != found->end() && bound->is_boolean() && bound->get<bool>()) {
          out[key] = *found;
          continue;
        }
      }
    }
    auto stored = from_store.is_object() ? from_store.find(key) : from_store.end();
    out[key] = from_store.is_object() && stored != from_store.end() ? *stored : Json(nullptr);
  }
  return out;
}

Json brand_workspace_status_or_error(AppState& state) {
  auto status = brand_workspace_capture_status(state);
  if (status.ok()) return std::move(status.value());
  return Json{{"statusCode", "brand_status_error"},
              {"initialized", false},
              {"requiresInitialization", true},
              {"error", status.error()}};
}

Json describe_knowledge_import_api(const AppState& state, const Json& account_bindings, const Json& brand_status,
                                   const Json& catalog_page, size_t body_limit, size_t item_limit,
                                   const AppStore& store) {
  std::string space_name = store.active_space_id;
  for (const SpaceRecord& space : store.spaces)
    if (space.id == store.active_space_id) {
      space_name = space.name;
      break;
    }
  Json accounts = merge_platform_accounts(account_bindings, knowledge_platform_accounts(store));
  bool any_bound = false;
  for (const auto& [platform, binding] : accounts.items()) {
    (void)platform;
    if (binding.is_object() && binding.contains("bound") && binding["bound"].is_boolean() &&
        binding["bound"].get<bool>())
      any_bound = true;
  }
  Json brand = brand_status;
  bool onboarding = state.space_onboarding_open.load();
  return Json{{"success", true},
              {"connectionStatus", onboarding ? "space_onboarding_open" : "connected"},
              {"accountBindingStatus", any_bound ? "hasAccountProfile" : "noAccountProfile"},
              {"brandWorkspaceStatus", std::move(brand)},
              {"spaceOnboardingStatus",
               Json{{"statusCode", onboarding ? "space_onboarding_open" : "idle"}, {"open", onboarding}}},
              {"workspace", Json{{"id", store.active_space_id}, {"name", space_name}}},
              {"spaceId", store.active_space_id},
              {"platformAccounts", std::move(accounts)},
              {"counts", Json{{"entries", kind_count(catalog_page, "redbook-note")},
                              {"youtubeVideos", kind_count(catalog_page, "youtube-video")},
                              {"documentSources", kind_count(catalog_page, "document-source")},
                              {"mediaAssets", store.media_assets.size()}}},
              {"limits", Json{{"bodyBytes", body_limit}, {"batchItems", item_limit}}},
              {"routes", routes()},
              {"capabilities", capabilities()}};
}

Result<Json> knowledge_import_api_status(AppState& state, size_t body_limit, size_t item_limit) {
  // The media assets are brought in line with the catalog file first; the
  // status goes on whatever that answers.
  (void)load_knowledge_media_context(state);
  KnowledgeCatalogPageRequest request;
  request.limit = 1;
  ZARVO_TRY_ASSIGN(KnowledgeCatalogPage catalog, query_knowledge_catalog_page(state, request));
  Json page = knowledge_catalog_page_json(catalog);
  // The accounts' catalog is read before the store lock is taken.
  const Json bindings = creator_account_bindings(state);
  // So is the brand workspace's status, which opens the commerce database.
  const Json brand = brand_workspace_status_or_error(state);
  return with_store(state, [&](const AppStore& store) {
    return describe_knowledge_import_api(state, bindings, brand, page, body_limit, item_limit, store);
  });
}

}  // namespace zarvo
