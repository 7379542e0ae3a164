// Video creator records and their display names.
#include "commerce/video_creators.h"

#include <array>

#include "commerce/asset_refs.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

constexpr std::string_view kCreatorColumns =
    "id, name, gender, age_range, appearance, region, country, skin_tone, body_type, market_snapshot_json, "
    "persona_json, details, created_at, updated_at";

struct PresetName {
  std::string_view key, female, male;
};

constexpr std::array<PresetName, 23> kCountryNames{{
    {"CN", "Lina", "Chen"},  {"SG", "Alyssa", "Darren"}, {"MY", "Aina", "Hakim"},   {"ID", "Sari", "Raka"},
    {"TH", "Nicha", "Krit"}, {"VN", "Linh", "Minh"},     {"PH", "Maya", "Miguel"},  {"GB", "Amelia", "Oliver"},
    {"DE", "Lea", "Lukas"},  {"FR", "Camille", "Theo"},  {"IT", "Giulia", "Marco"}, {"ES", "Lucia", "Diego"},
    {"NL", "Sanne", "Daan"}, {"PL", "Zofia", "Jan"},     {"SE", "Freja", "Erik"},   {"AU", "Ruby", "Jack"},
    {"NZ", "Ruby", "Jack"},  {"ZA", "Thandi", "Sizwe"},  {"NG", "Amara", "Tunde"},  {"KE", "Amina", "Kamau"},
    {"EG", "Layla", "Omar"}, {"MA", "Layla", "Omar"},    {"GH", "Ama", "Kojo"},
}};

// "东南亚" stands before "南亚", which it contains.
constexpr std::array<PresetName, 6> kRegionNames{{
    {"东南亚", "Maya", "Adi"},
    {"南亚", "Anika", "Arjun"},
    {"中东", "Layla", "Omar"},
    {"非洲", "Amina", "Kofi"},
    {"拉美", "Sofia", "Mateo"},
    {"东亚", "Lina", "Kenji"},
}};

Result<std::vector<ProductVideoCreator>> select_creators(SqliteConnection& db, const std::string& sql,
                                                         std::optional<std::string_view> id) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, sql));
  if (id) query->bind(1, *id);
  std::vector<ProductVideoCreator> creators;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query->step());
    if (!row) break;
    creators.push_back(video_creator_from_row(*query));
  }
  if (creators.empty()) return creators;
  std::vector<std::string> ids;
  for (const auto& c : creators) ids.push_back(c.id);
  ZARVO_TRY_ASSIGN(auto refs, list_asset_refs(db, "product_video_creator", ids));
  AssetRefsByOwner grouped = group_asset_refs(std::move(refs));
  for (auto& c : creators)
    if (auto found = grouped.find(c.id); found != grouped.end()) c.assets = std::move(found->second);
  return creators;
}

}  // namespace

ProductVideoCreator video_creator_from_row(const SqliteStatement& row) {
  ProductVideoCreator c;
  c.id = row.lenient_text(0);
  c.name = row.lenient_text(1);
  c.gender = row.lenient_text(2);
  c.age_range = row.lenient_text(3);
  c.appearance = row.lenient_text(4);
  c.region = row.lenient_optional_text(5);
  c.country = row.lenient_optional_text(6);
  c.skin_tone = row.lenient_optional_text(7);
  c.body_type = row.lenient_text(8);
  c.market_snapshot = parse_json_text_or(row.lenient_text(9), Json::object());
  c.persona = parse_json_text_or(row.lenient_text(10), Json::object());
  c.details = row.lenient_optional_text(11);
  c.created_at = row.lenient_text(12);
  c.updated_at = row.lenient_text(13);
  return c;
}

Result<std::vector<ProductVideoCreator>> list_video_creators(SqliteConnection& db) {
  return select_creators(db,
                         "SELECT " + std::string(kCreatorColumns) +
                             " FROM product_video_creators ORDER BY updated_at DESC, id ASC",
                         std::nullopt);
}

Result<ProductVideoCreator> load_video_creator(SqliteConnection& db, std::string_view id) {
  ZARVO_TRY_ASSIGN(
      auto creators,
      select_creators(db, "SELECT " + std::string(kCreatorColumns) + " FROM product_video_creators WHERE id = ?1", id));
  if (creators.empty()) return Error{std::string(kNoRowsText)};
  return std::move(creators.front());
}

bool is_usable_creator_name(std::string_view text) {
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return false;
  size_t count = 0;
  size_t pos = 0;
  while (pos < trimmed.size()) {
    size_t len = text_char_length_at(trimmed, pos);
    char32_t cp = 0;
    unsigned char lead = static_cast<unsigned char>(trimmed[pos]);
    if (len == 1) cp = lead;
    else if (len == 2) cp = (lead & 0x1F) << 6 | (trimmed[pos + 1] & 0x3F);
    else if (len == 3) cp = (lead & 0x0F) << 12 | (trimmed[pos + 1] & 0x3F) << 6 | (trimmed[pos + 2] & 0x3F);
    else if (len == 4)
      cp = (lead & 0x07) << 18 | (trimmed[pos + 1] & 0x3F) << 12 | (trimmed[pos + 2] & 0x3F) << 6 |
           (trimmed[pos + 3] & 0x3F);
    if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF))
      return false;
    ++count;
    pos += len;
  }
  if (count > 24) return false;
  if (text_ascii_lower(trimmed).find("creator") != std::string::npos) return false;
  return trimmed.find("达人") == std::string::npos;
}

std::string creator_region_presets(const Json& market_snapshot, std::string_view gender, std::string_view appearance) {
  bool male = trim_text(gender) == "男";
  std::string code;
  if (market_snapshot.is_object())
    if (auto it = market_snapshot.find("countryId"); it != market_snapshot.end() && it->is_string()) {
      code = trim_text(it->get_ref<const std::string&>());
      for (char& c : code)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  if (code.size() == 2)
    for (const auto& row : kCountryNames)
      if (row.key == code) return std::string(male ? row.male : row.female);
  std::string look = trim_text(appearance);
  for (const auto& row : kRegionNames)
    if (look.find(row.key) != std::string::npos) return std::string(male ? row.male : row.female);
  return male ? "Alex" : "Maya";
}

Result<ProductVideoCreator> upsert_video_creator(SqliteConnection& db, AppState& state,
                                                 const ProductVideoCreatorMutationInput& input) {
  std::string gender = trim_text(input.gender), age_range = trim_text(input.age_range);
  std::string appearance = trim_text(input.appearance), body_type = trim_text(input.body_type);
  if (gender.empty() || age_range.empty() || appearance.empty() || body_type.empty())
    return Error{"达人基础设定不完整"};
  bool has_sheet = false;
  if (input.images)
    for (const auto& image : *input.images) has_sheet |= image.role && *image.role == "character_sheet";
  if (!has_sheet) return Error{"达人设定图不能为空"};
  Json market = input.market_snapshot.value_or(Json::object());
  Json persona = input.persona;
  if (input.card_config && persona.is_object()) persona["cardConfig"] = *input.card_config;
  std::string name;
  if (input.name && is_usable_creator_name(*input.name)) name = trim_text(*input.name);
  else if (persona.is_object() && persona.contains("displayName") && persona["displayName"].is_string() &&
           is_usable_creator_name(persona["displayName"].get<std::string>()))
    name = trim_text(persona["displayName"].get<std::string>());
  else name = creator_region_presets(market, gender, appearance);
  // An id blank after trimming is no id: a creator stored under "" could
  // never be deleted.
  std::string id = input.id && !is_blank(*input.id) ? *input.id : timestamped_id("creator");
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  ZARVO_TRY_ASSIGN(std::string created_at, stored_created_at(db, "product_video_creators", id, now));
  ZARVO_TRY_ASSIGN(auto upsert,
                   BorrowedStatement::borrow(
                       db,
                       "INSERT INTO product_video_creators (id, name, gender, age_range, appearance, region, "
                       "country, skin_tone, body_type, details, market_snapshot_json, persona_json, created_at, "
                       "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) ON "
                       "CONFLICT(id) DO UPDATE SET name = excluded.name, gender = excluded.gender, age_range = "
                       "excluded.age_range, appearance = excluded.appearance, region = excluded.region, country = "
                       "excluded.country, skin_tone = excluded.skin_tone, body_type = excluded.body_type, details = "
                       "excluded.details, market_snapshot_json = excluded.market_snapshot_json, persona_json = "
                       "excluded.persona_json, updated_at = excluded.updated_at"));
  upsert->bind(1, id).bind(2, name).bind(3, gender).bind(4, age_range).bind(5, appearance);
  upsert->bind(6, trimmed_nonempty(input.region))
      .bind(7, trimmed_nonempty(input.country))
      .bind(8, trimmed_nonempty(input.skin_tone));
  upsert->bind(9, body_type).bind(10, trimmed_nonempty(input.details)).bind(11, metadata_to_json_text(market));
  upsert->bind(12, metadata_to_json_text(persona)).bind(13, created_at).bind(14, now);
  ZARVO_TRY_STATUS(upsert->run());
  ZARVO_TRY_STATUS(replace_asset_refs(db, state, "product_video_creator", id, *input.images));
  ZARVO_TRY_STATUS(savepoint.commit());
  return load_video_creator(db, id);
}

Status delete_video_creator(SqliteConnection& db, std::string_view id) {
  std::string trimmed = trim_text(id);
  if (trimmed.empty()) return Error{"缺少达人 id"};
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  ZARVO_TRY_ASSIGN(auto refs,
                   BorrowedStatement::borrow(
                       db, "DELETE FROM asset_refs WHERE owner_type = 'product_video_creator' AND owner_id = ?1"));
  ZARVO_TRY_STATUS(refs->bind(1, trimmed).run());
  ZARVO_TRY_ASSIGN(auto row, BorrowedStatement::borrow(db, "DELETE FROM product_video_creators WHERE id = ?1"));
  ZARVO_TRY_STATUS(row->bind(1, trimmed).run());
  return savepoint.commit();
}

}  // namespace zarvo
