// The reference media pieces an asset input embeds: its reference images, its
// voice sample and its key-value attributes. A media file is either already
// in the asset folder (relativePath) or carried as a data URL (dataUrl).
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr SchemaRow kVoiceSample[] = {
    string_row("relativePath", "Managed asset-relative audio sample path already present in the asset folder."),
    string_row("dataUrl", "Base64 data URL for a new local voice sample."),
    string_row("name"),
    string_row("scriptText"),
    open_object_row("voice", "Optional existing voice binding metadata."),
};

constexpr SchemaRow kReferenceImage[] = {
    string_row("relativePath", "Managed asset-relative image path already present in the asset folder."),
    string_row("dataUrl", "Base64 data URL for a new local reference image."),
    string_row("name", "Optional original file name used for extension and display hints."),
};
constexpr SchemaRow kReferenceImageItem = object_row({}, kReferenceImage, ExtraKeys::Closed);

constexpr SchemaRow kKeyValue[] = {
    required_row(string_row("key")),
    required_row(string_row("value")),
};
constexpr SchemaRow kKeyValueItem = object_row({}, kKeyValue, ExtraKeys::Closed);

}  // namespace

Json voice_sample_input_schema() { return build_schema(object_row({}, kVoiceSample, ExtraKeys::Closed)); }

// At most five: the asset library refuses more images for one asset.
Json reference_images_input_schema() { return build_schema(array_row({}, kReferenceImageItem, {}, -1, 5)); }

Json key_value_list_schema() { return build_schema(array_row({}, kKeyValueItem)); }

}  // namespace zarvo
