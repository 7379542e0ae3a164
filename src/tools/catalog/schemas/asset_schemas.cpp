// Schemas of the asset library actions (and their legacy "subjects" aliases):
// the inputs of search, get/delete, create, update and category creation, and
// the result data they share.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr std::string_view kCreateDescription =
    "Create a reusable local product, scene, prop, brand, model, voice, or visual-reference asset. Video creators "
    "are managed by the product video creator workflow, not this asset action.";

// The rows after id, name and kind, the same in create and update.
constexpr SchemaRow kAssetDetails[] = {
    string_row("categoryId", "Optional existing asset category id."),
    string_row("categoryName", "Optional category name. The host resolves or creates it before writing the asset."),
    string_row("description", "Reusable asset description."),
    array_row("tags", kStringItem),
    shared_row("attributes", key_value_list_schema),
    shared_row("images", reference_images_input_schema),
    shared_row("voice", voice_sample_input_schema),
};

constexpr SchemaRow kAssetIdRow = required_row(string_row("id", "Asset id."));
constexpr SchemaRow kAssetName = required_row(string_row("name", "Asset display name."));

constexpr SchemaRow kAssetCreateNaming[] = {
    string_row("id", "Optional stable asset id."),
    kAssetName,
    string_row("kind", "Optional typed asset kind, such as character, product, scene, prop, brand, model, or voice."),
};
constexpr auto kAssetCreate = join_rows(kAssetCreateNaming, kAssetDetails);

constexpr SchemaRow kAssetUpdateNaming[] = {
    kAssetIdRow,
    kAssetName,
    string_row("kind", "Optional typed asset kind."),
};
constexpr auto kAssetUpdate = join_rows(kAssetUpdateNaming, kAssetDetails);

constexpr SchemaRow kAssetSearch[] = {
    required_row(string_row("query", "Free-text asset library search query.")),
    string_row("categoryId", "Optional category filter."),
};

constexpr SchemaRow kAssetId[] = {
    kAssetIdRow,
};

constexpr SchemaRow kCategoryCreate[] = {
    required_row(string_row("name", "Category name.")),
};

constexpr SchemaRow kAssetResultData[] = {
    plain_object_row("asset"),          array_row("assets", kObjectItem), plain_object_row("subject"),
    array_row("subjects", kObjectItem), plain_object_row("category"),     array_row("categories", kObjectItem),
};

}  // namespace

Json assets_create_input_schema() { return build_input_schema(kAssetCreate, kCreateDescription); }
Json assets_update_input_schema() { return build_input_schema(kAssetUpdate, "Update a reusable local asset."); }
Json assets_search_input_schema() { return build_input_schema(kAssetSearch); }
Json asset_id_input_schema() { return build_input_schema(kAssetId); }
Json assets_categories_create_input_schema() { return build_input_schema(kCategoryCreate); }
Json asset_result_schema() { return build_result_schema(kAssetResultData); }

}  // namespace zarvo
