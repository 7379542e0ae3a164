// Inputs of video.generate (a final video longer than one upstream segment
// becomes a sequence job) and video.analyze (handed to the video analysis
// agent).
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr SchemaRow kVideoGenerate[] = {
    required_row(string_row("prompt",
                            "Video generation prompt. For long videos, describe the full final video; the runtime can "
                            "split it into <=15 second upstream segments and concatenate the final result.")),
    array_row("referenceImages", kStringItem, {}, -1, 5),
    array_row("referenceImageLabels", kStringItem,
              "Optional labels aligned with referenceImages, for example @Image 1 for the main SKU image and @Image 2 "
              "for the selected creator/model card. Do not use @role1 for Seedance V2.",
              -1, 5),
    string_row("generationMode", "Video generation mode."),
    integer_row("durationSeconds",
                "Requested final video duration in seconds. A single upstream video segment is limited to 15 seconds. "
                "If this value is greater than 15, the media runtime automatically creates a video_sequence job, "
                "splits the request into <=15 second segments, generates each segment, concatenates them, and returns "
                "one final video.",
                5, 3600),
    array_row("videoSegments", kOpenObjectItem,
              "Optional explicit long-video segments. Use this when you need scene-by-scene control for a final video "
              "longer than 15 seconds. Each segment should be <=15 seconds and can include prompt, durationSeconds, "
              "referenceImages, generationMode, drivingAudio, or firstClip. The runtime generates each segment and "
              "returns one concatenated final video.",
              2),
    string_row("aspectRatio", "Video aspect ratio, usually 16:9 or 9:16."),
    string_row("resolution", "Video resolution, usually 720p or 1080p."),
    string_row("drivingAudio", "Optional driving audio path."),
    boolean_row("generateAudio",
                "Whether the provider should generate native audio, speech, ambience, or sound design when supported. "
                "Set true for videos whose brief requires spoken lines or audible sound."),
    boolean_row("waitForCompletion",
                "Whether to block until the generation job completes. In chat sessions this defaults to true; set true "
                "when the user is waiting for the finished video, and only set false for explicit background "
                "execution."),
};

constexpr std::string_view kAnalysisModes[] = {"summary",         "shot_breakdown",   "speech_extract",
                                               "highlight_clips", "talking_head_cut", "smart_edit"};

constexpr SchemaRow kVideoAnalyze[] = {
    string_row("path", "Workspace-relative or absolute video path."),
    string_row("toolPath", "Preferred workspace-relative tool path from the attachment."),
    string_row("attachmentId", "Optional attachment id."),
    string_row("mimeType", "Optional video MIME type."),
    enum_row("mode", kAnalysisModes,
             "Video analysis mode. Do not use speech_extract for subtitle, caption, transcript, SRT, VTT, ASR, or "
             "spoken-text extraction; use media.transcribe instead."),
    string_row("instruction", "Specific instruction for the Video Analysis Agent."),
};

}  // namespace

Json video_generate_input_schema() { return build_input_schema(kVideoGenerate); }
Json video_analyze_input_schema() { return build_input_schema(kVideoAnalyze); }

}  // namespace zarvo
