// The schema of Operate's free "input" property: it names the fields of speech
// synthesis, image generation and the media generation mode and admits any
// other key, since the chosen operation decides what it reads.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"
#include "tools/catalog/schemas/shared_rows.h"

namespace zarvo {

namespace {

constexpr std::string_view kGenerationModes[] = {"text-to-image", "reference-guided", "image-to-image",
                                                 "text-to-video", "first-last-frame", "continuation"};

constexpr SchemaRow kSegment[] = {
    required_row(string_row("input")),
    string_row("text"),
    string_row("prompt", "CosyVoice segment-specific voice style prompt."),
    number_row("speed", kSpeechSpeedMinimum, kSpeechSpeedMaximum),
    kMiniMaxSegmentPitch,
    enum_row("emotion", kSpeechEmotions),
    number_row("add_silence"),
    number_row("pauseBeforeSeconds", bound(0), bound(10),
               "Silent gap inserted before this segment during final merge."),
    number_row("pauseAfterSeconds", bound(0), bound(10), "Silent gap inserted after this segment during final merge."),
    open_object_row("voice_setting"),
};
constexpr SchemaRow kSegmentObject = object_row({}, kSegment, ExtraKeys::Open);

constexpr SchemaRow kOperateInput[] = {
    string_row("prompt", "Generation or operation prompt."),
    string_row(
        "input",
        "Literal text input for speech/TTS. If the user asks for any video or 口播视频, start from video-director "
        "instead of voice.speech. For CosyVoice, activate cosyvoice-ssml only when the current audio workflow "
        "explicitly supports SSML. In that narrow flow, segments may use complete <speak rate pitch volume> SSML "
        "input and segment-specific prompt. Outside that flow, keep CosyVoice payloads conservative and do not "
        "activate cosyvoice-ssml. For MiniMax expressive narration, invoke tts-director and prefer segments. "
        "MiniMax pause markers like <#0.6#> and tone tags like (laughs) are allowed only for MiniMax."),
    array_row("segments", kSegmentObject,
              "Ordered TTS segments for multi-sentence narration, short-video口播, ads, product explanation, dialogue, "
              "or any speech needing emphasis changes. For CosyVoice, use cosyvoice-ssml only when the current audio "
              "workflow explicitly supports SSML; each segment uses one complete SSML input plus segment-specific "
              "prompt. For MiniMax, use emotion, speed, pitch, and pauses.",
              -1, 50),
    string_row("voiceId", "Platform voice id for speech/TTS, usually read from an asset's voice.voiceId."),
    string_row("title", "Optional generated media title."),
    string_row("responseFormat", "Optional audio format for speech/TTS, usually mp3 or wav."),
    string_row("languageBoost", "Optional language boost for speech/TTS, such as zh-CN."),
    number_row("speed", kSpeechSpeedMinimum, kSpeechSpeedMaximum,
               "Optional TTS speed. 1.0 is neutral; use subtle values such as 0.92 or 1.08 unless asked otherwise."),
    integer_row(
        "pitch",
        "Optional MiniMax TTS pitch. 0 is neutral only for MiniMax. Do not use this for CosyVoice; set CosyVoice "
        "pitch inside SSML <speak pitch=\"1\"> where neutral is 1.",
        -12, 12),
    enum_row("emotion", kSpeechEmotions, "Optional MiniMax TTS emotion. CosyVoice models ignore emotion."),
    number_row("add_silence", {}, {}, "Optional MiniMax sentence silence passthrough."),
    open_object_row("voice_setting", "Optional native MiniMax voice_setting passthrough."),
    open_object_row("audio_setting", "Optional audio controls such as sample_rate, bitrate, and channel."),
    boolean_row("prefer_sync_tts", "Prefer synchronous TTS when supported."),
    boolean_row("prefer_async_tts", "Prefer asynchronous TTS for long narration when supported."),
    boolean_row("async_tts", "Force async TTS when supported."),
    boolean_row("waitForCompletion",
                "For generated media needed by the next step, set true so the tool returns the completed asset path."),
    integer_row("count", "Number of images or generated items.", 1, 6),
    described_row("aspectRatio", aspect_ratio_schema,
                  "Required image output ratio for image generation. Pick one explicitly, such as 1:1, 3:4, 4:3, 9:16, "
                  "or 16:9."),
    described_row("ratio", aspect_ratio_schema, "Alias for aspectRatio; prefer aspectRatio in new calls."),
    described_row("size", image_size_schema,
                  "Optional explicit output size. Prefer aspectRatio unless exact pixels were requested."),
    described_row("quality", image_quality_schema,
                  "Required non-empty image quality hint. Choose exactly one of low, medium, or high."),
    described_row("resolution", image_resolution_schema,
                  "Required non-empty image resolution tier for image providers, usually 2K unless the user asks "
                  "otherwise."),
    enum_row("generationMode", kGenerationModes, "Media generation mode."),
    array_row("referenceImages", kStringItem, "Reference image URLs, data URLs, asset ids, or local paths.", -1, 5),
    array_row("images", kStringItem,
              "Alias for referenceImages; useful for image-to-image APIs whose native payload uses images.", -1, 5),
    boolean_row("planConfirmed", "Whether the user approved a multi-image plan."),
    string_row("sequenceGoal", "Ordering goal for a multi-image batch."),
    string_row("sharedStyleGuide", "Shared style anchor for a coordinated image batch."),
    array_row("imagePlanItems", kImagePlanItemObject, {}, -1, 6),
};

}  // namespace

// No "required" list: which image fields must be given is told in the text.
Json operate_input_schema() {
  return build_schema(object_row({}, kOperateInput, ExtraKeys::Open,
                                 "Structured operation input. For image generation, put "
                                 "prompt/count/aspectRatio/resolution/quality/referenceImages here; aspectRatio, "
                                 "resolution, and quality are required and must be non-empty."));
}

}  // namespace zarvo
