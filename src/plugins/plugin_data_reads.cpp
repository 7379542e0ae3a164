// The plugin data reads (see plugin_data_reads.h).
#include "plugins/plugin_data_reads.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "core/value_excerpt.h"
#include "helpers/manuscript_tree.h"
#include "knowledge_index/catalog_page.h"
#include "plugins/plugin_rules.h"
#include "records/media_asset_records.h"
#include "records/subject_records.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {


Status check_capability(const RawQuendaPluginManifest& manifest, const std::string& source) {
  const auto& declared = manifest.permissions.capabilities;
  std::vector<std::string_view> needed = plugin_data_source_capabilities(source);
  for (std::string_view capability : needed) {
    if (std::find(declared.begin(), declared.end(), capability) != declared.end()) return ok_status();
  }
  std::string wanted;
  for (std::string_view capability : needed) {
    if (!wanted.empty()) wanted += " or ";
    wanted += backquoted(capability);
  }
  return make_error("plugin " + backquoted(manifest.name) + " requires " + wanted + " capability");
}

// The newest first by a text member, compared byte by byte; ties keep their order.
template <class Record, class Key>
Json newest_first(std::vector<Record> records, Key key, uint64_t limit) {
  std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) { return key(a) > key(b); });
  Json out = Json::array();
  for (size_t i = 0; i < records.size() && i < limit; ++i) out.push_back(record_to_value(records[i]));
  return out;
}

Result<Json> manuscripts_tree(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_workspace_folder(state, "manuscripts"));
  Json tree = Json::array();
  for (const FileNode& node : build_manuscript_tree(folder.fd())) tree.push_back(record_to_value(node));
  return tree;
}

bool is_folder_node(const Json& node) {
  auto it = node.find("isDirectory");
  return it != node.end() && it->is_boolean() && it->get<bool>();
}

const Json* children_of(const Json& node) {
  auto it = node.find("children");
  return it != node.end() && it->is_array() ? &*it : nullptr;
}

uint64_t count_nodes(const Json& nodes) {
  uint64_t total = 0;
  for (const Json& node : nodes) {
    if (node.is_object() && is_folder_node(node)) {
      if (const Json* children = children_of(node)) total += count_nodes(*children);
    } else {
      ++total;
    }
  }
  return total;
}

void flatten_nodes(const Json& nodes, std::vector<Json>& out) {
  for (const Json& node : nodes) {
    if (node.is_object() && is_folder_node(node)) {
      if (const Json* children = children_of(node)) flatten_nodes(*children, out);
    } else {
      out.push_back(node);
    }
  }
}

Json reply(const std::string& source, const char* key, Json value) {
  return Json{{"success", true}, {"source", source}, {key, std::move(value)}};
}

}  // namespace

uint64_t plugin_read_limit(std::optional<uint64_t> limit) {
  uint64_t value = limit.value_or(4);
  return std::clamp<uint64_t>(value, 1, 20);
}

int64_t manuscript_node_timestamp(const Json& node) {
  if (!node.is_object()) return 0;
  auto it = node.find("updatedAt");
  if (it == node.end()) it = node.find("createdAt");
  if (it == node.end()) return 0;
  const Json& value = *it;
  if (value.is_number_integer())
    return value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX) ? 0 : value.get<int64_t>();
  if (!value.is_string()) return 0;
  const std::string& text = value.get_ref<const std::string&>();
  std::string_view digits = text;
  bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  if (digits.empty() || (plus && digits.front() == '-')) return 0;
  int64_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return out;
}

Result<Json> read_plugin_data(AppState& state, const RawQuendaPluginManifest& manifest, const std::string& source,
                              uint64_t limit, const std::optional<std::string>& kind,
                              const std::optional<std::string>& query) {
  if (!is_plugin_data_source(source)) return make_error("unknown plugin data source " + backquoted(source));
  ZARVO_TRY_STATUS(check_capability(manifest, source));
  if (source == "media.recent" || source == "media.assets") {
    return with_store(state, [&](const AppStore& store) {
      return reply(source, "assets",
                   newest_first(
                       store_list<MediaAssetRecord>(store),
                       [](const MediaAssetRecord& r) -> const std::string& { return r.created_at; }, limit));
    });
  }
  if (source == "media.count") {
    return with_store(state, [&](const AppStore& store) {
      return reply(source, "total", store_list<MediaAssetRecord>(store).size());
    });
  }
  if (source == "subjects.list" || source == "subjects.recent") {
    return with_store(state, [&](const AppStore& store) {
      return reply(source, "subjects",
                   newest_first(
                       store_list<SubjectRecord>(store),
                       [](const SubjectRecord& r) -> const std::string& { return r.updated_at; }, limit));
    });
  }
  if (source == "subjects.count") {
    return with_store(state, [&](const AppStore& store) {
      return reply(source, "total", store_list<SubjectRecord>(store).size());
    });
  }
  if (source == "knowledge.items" || source == "knowledge.recent") {
    KnowledgeCatalogPageRequest request{std::nullopt, limit, kind, query, std::string("updated")};
    ZARVO_TRY_ASSIGN(KnowledgeCatalogPage page, query_knowledge_catalog_page(state, request));
    return knowledge_catalog_page_json(page);
  }
  if (source == "knowledge.count") {
    KnowledgeCatalogPageRequest request{std::nullopt, 1, kind, query, std::nullopt};
    ZARVO_TRY_ASSIGN(KnowledgeCatalogPage catalog, query_knowledge_catalog_page(state, request));
    Json page = knowledge_catalog_page_json(catalog);
    Json out = reply(source, "total", page.value("total", Json(0)));
    out["kindCounts"] = page.value("kindCounts", Json::object());
    return out;
  }
  ZARVO_TRY_ASSIGN(Json tree, manuscripts_tree(state));
  if (source == "manuscripts.tree") return reply(source, "items", std::move(tree));
  if (source == "manuscripts.count") return reply(source, "total", count_nodes(tree));
  std::vector<Json> flat;
  flatten_nodes(tree, flat);
  std::stable_sort(flat.begin(), flat.end(), [](const Json& a, const Json& b) {
    return manuscript_node_timestamp(a) > manuscript_node_timestamp(b);
  });
  Json items = Json::array();
  for (size_t i = 0; i < flat.size() && i < limit; ++i) items.push_back(std::move(flat[i]));
  return reply(source, "items", std::move(items));
}

}  // namespace zarvo
