// The image option enums (ratio, size, quality, resolution) and the input of
// image.generate, which builds its option properties with them.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"
#include "tools/catalog/schemas/shared_rows.h"

namespace zarvo {

namespace {

constexpr std::string_view kAspectRatios[] = {"1:1", "3:4", "4:3", "9:16", "16:9"};
constexpr std::string_view kImageSizes[] = {"auto",      "1024x1024", "1024x1536", "1536x1024",
                                            "1536x2048", "2048x1536", "1152x2048", "2048x1152"};
constexpr std::string_view kImageQualities[] = {"low", "medium", "high"};
constexpr std::string_view kImageResolutions[] = {"auto", "1K", "2K", "4K"};

constexpr SchemaRow kImageGenerate[] = {
    required_row(string_row("prompt", "Image generation prompt.")),
    integer_row("count", "Number of images to generate.", 1, 6),
    required_row(described_row("aspectRatio", aspect_ratio_schema,
                               "Required image output ratio. Supported values: 1:1 square, 3:4 portrait/Xiaohongshu "
                               "card, 4:3 landscape, 9:16 vertical story, 16:9 wide. Pick one explicitly; do not leave "
                               "it empty.")),
    described_row("size", image_size_schema,
                  "Optional explicit output size. Prefer aspectRatio unless the user requests exact pixels."),
    required_row(described_row("quality", image_quality_schema,
                               "Required image quality hint. Choose exactly one of low, medium, or high.")),
    required_row(described_row("resolution", image_resolution_schema,
                               "Required image resolution tier for image providers. Use 2K by default for "
                               "product/main images unless the user asks for 1K or 4K.")),
    string_row("title", "Optional media asset title."),
    string_row("projectId", "Optional media project id."),
    string_row("model", "Optional model override. Omit this to use the user's Settings default for this media type."),
    boolean_row("planConfirmed", "Whether the user has confirmed the multi-image plan."),
    string_row("sequenceGoal", "Ordering goal for the multi-image batch."),
    string_row("sharedStyleGuide", "Shared style anchor for a coordinated multi-image batch."),
    array_row("referenceImages", kStringItem, {}, -1, 5),
    array_row("images", kStringItem,
              "Alias for referenceImages, accepted for image-to-image providers that call the field images.", -1, 5),
    array_row("imagePlanItems", kImagePlanItemObject, {}, -1, 6),
    string_row("generationMode", "Generation mode."),
    boolean_row("waitForCompletion",
                "Whether to block until the generation job completes. Single-image chat generation defaults to inline "
                "waiting; multi-image chat generation uses a background follow-up unless this is explicitly true."),
};

}  // namespace

Json aspect_ratio_schema(std::string_view description) { return build_enum_schema(kAspectRatios, description); }
Json image_size_schema(std::string_view description) { return build_enum_schema(kImageSizes, description); }
Json image_quality_schema(std::string_view description) { return build_enum_schema(kImageQualities, description); }
Json image_resolution_schema(std::string_view description) { return build_enum_schema(kImageResolutions, description); }

Json image_generate_input_schema() { return build_input_schema(kImageGenerate); }

}  // namespace zarvo
