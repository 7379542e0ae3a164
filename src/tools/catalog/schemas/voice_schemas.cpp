// Schemas of the voice actions: cloning a voice, binding one to an asset,
// speech synthesis (with MiniMax and CosyVoice controls), addressing one voice
// by id, and the result data all voice actions share.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"
#include "tools/catalog/schemas/shared_rows.h"

namespace zarvo {

namespace {

constexpr SchemaRow kVoiceName = string_row("name", "Optional user-facing voice name.");

constexpr SchemaRow kVoiceClone[] = {
    string_row("samplePath",
               "Managed local audio sample path. Relative paths are resolved inside the workspace or the owner asset "
               "folder."),
    string_row("sampleFileKey", "Managed OSS sample file key. Use only for samples already uploaded to the platform."),
    string_row("ownerAssetId", "Optional asset library subject id that owns this sample."),
    kVoiceName,
    string_row("language", "Optional sample language, such as zh, en, or nl."),
    string_row("model", "Optional clone model key; use cosyvoice-v3.5-plus-voice-clone for CosyVoice V3.5 cloning."),
    string_row("targetTtsModel",
               "Optional target TTS model for this cloned voice, such as cosyvoice-v3.5-plus. The host stores the "
               "resulting voiceId under this model."),
    boolean_row("writeBack", "Whether to write the resulting voiceId back to ownerAssetId. Defaults to true."),
    boolean_row("waitForCompletion", "When true, wait for the queued voice clone job to complete before returning."),
};

constexpr SchemaRow kVoiceId[] = {
    required_row(string_row("voiceId", "Platform voice id.")),
};

constexpr SchemaRow kVoiceResultData[] = {
    plain_object_row("voice"),  array_row("voices", kObjectItem),
    string_row("voiceId"),      plain_object_row("asset"),
    string_row("jobId"),        string_row("status"),
    string_row("relativePath"),
};

constexpr SchemaRow kBindAsset[] = {
    required_row(string_row("ownerAssetId", "Asset library subject id that should receive this voice binding.")),
    required_row(string_row("voiceId", "Platform voice id to bind to the asset.")),
    kVoiceName,
    string_row("language", "Optional voice language."),
    string_row("sampleFileKey", "Optional managed OSS sample key."),
    string_row("sampleFilePath", "Optional local sample path relative to the asset folder."),
    string_row("status", "Optional binding status. Defaults to ready."),
};

// ---- voice.speech ----

constexpr SchemaRow kVoiceSettings[] = {
    string_row("voice_id"),    number_row("speed", kSpeechSpeedMinimum, kSpeechSpeedMaximum),
    kMiniMaxSegmentPitch,      enum_row("emotion", kSpeechEmotions),
    number_row("add_silence"),
};
constexpr SchemaRow kVoiceSettingsObject =
    object_row("voice_setting", kVoiceSettings, ExtraKeys::Open,
               "MiniMax-compatible voice controls. Top-level speed/pitch/emotion are preferred for new calls; emotion "
               "is only forwarded to MiniMax-family TTS models.");

constexpr SchemaRow kAudioSettings[] = {
    integer_row("sample_rate"),
    integer_row("bitrate"),
    integer_row("channel"),
    string_row("format"),
};

constexpr SchemaRow kSpeechSegment[] = {
    required_row(string_row(
        "input",
        "Exact spoken text or SSML for this segment. For CosyVoice SSML workflows, this should be one complete <speak "
        "rate=\"...\" pitch=\"...\" volume=\"...\">...</speak> SSML segment. CosyVoice pitch is a positive 0.5-2 "
        "multiplier where neutral is pitch=\"1\", not pitch=\"0\". CosyVoice volume is 0-100, not 0-1. For MiniMax, "
        "plain text with MiniMax pause markers and tone tags is allowed.")),
    string_row("text", "Alias for input."),
    string_row("voiceId"),
    string_row("voice_id"),
    string_row("voice"),
    string_row("prompt", "CosyVoice segment-specific voice style prompt. MiniMax ignores prompt."),
    number_row("speed", kSpeechSpeedMinimum, kSpeechSpeedMaximum),
    integer_row("pitch", bound(-12), bound(12)),
    enum_row("emotion", kSpeechEmotions),
    number_row("add_silence"),
    number_row("pauseBeforeSeconds", bound(0), bound(10),
               "Structured silent gap inserted by the media runtime before this generated segment during final "
               "audio_sequence merge. Use for inter-speaker or inter-scene silence, not spoken text."),
    number_row("pauseAfterSeconds", bound(0), bound(10),
               "Structured silent gap inserted by the media runtime after this generated segment during final "
               "audio_sequence merge. Use for inter-speaker or inter-scene silence, not spoken text."),
    kVoiceSettingsObject,
};
constexpr SchemaRow kSpeechSegmentObject =
    object_row({}, kSpeechSegment, ExtraKeys::Open,
               "One ordered TTS segment. Segment controls override the parent voice.speech controls, including voiceId "
               "and prompt. Use segments for MiniMax-family models with emotion controls. For CosyVoice, each segment "
               "should contain one complete SSML input plus a segment-specific prompt only when the current audio "
               "workflow explicitly supports SSML.");

constexpr SchemaRow kVoiceSpeech[] = {
    string_row(
        "input",
        "Final narration script text to synthesize. If the user is asking for any video or 口播视频, the workflow "
        "must start from `video-director`; do not use voice.speech as the video entrypoint. For CosyVoice-family "
        "models, use ordered `segments` with one complete `<speak rate pitch volume>` SSML input and a "
        "segment-specific `prompt` per segment only when the current audio workflow explicitly supports SSML. "
        "Otherwise keep CosyVoice payloads conservative and do not activate `cosyvoice-ssml`. For MiniMax-family "
        "models, use plain text or `segments`; MiniMax pause markers like <#0.6#> and tone tags like (laughs) or "
        "(sighs) are allowed only for MiniMax."),
    array_row(
        "segments", kSpeechSegmentObject,
        "Ordered TTS segments for multi-sentence narration, dialogue, short-video口播, ads, product explanation, or "
        "any speech that needs emphasis changes. For CosyVoice, use `cosyvoice-ssml` only when the current audio "
        "workflow explicitly supports SSML; each segment should include one complete SSML input and a "
        "segment-specific prompt. For MiniMax, use segments with emotion, speed, pitch, and pause strategy.",
        1, 50),
    required_row(
        string_row("voiceId", "Exact platform voice id to use for synthesis. Required unless `voice` is provided.")),
    string_row("voice", "OpenAI-compatible alias for voiceId."),
    string_row("voiceRef", "Alias for voiceId, commonly from asset references."),
    string_row("model",
               "Optional TTS model key. Voice ids are model-bound; cosyvoice-v3.5-plus only accepts cloned/designed "
               "CosyVoice voices, not MiniMax system voices."),
    string_row("prompt",
               "Optional TTS delivery prompt, such as voice style, tone, pace, or emotion guidance. Forwarded to "
               "CosyVoice-family TTS models; MiniMax-family models ignore it."),
    array_row("language_hints", kStringItem,
              "Optional language hints for providers that support language-aware speech synthesis, such as [\"zh\"]."),
    string_row("languageBoost", "Optional language boost value, such as Chinese."),
    number_row("speed", kSpeechSpeedMinimum, kSpeechSpeedMaximum,
               "Speech speed. Use 1.0 as neutral; supported range is 0.5 to 2.0."),
    integer_row("pitch", "Pitch shift from -12 to 12. Use 0 unless the user asks for a higher or lower tone.", -12, 12),
    enum_row("emotion", kSpeechEmotions,
             "MiniMax speech emotion. Forwarded only to MiniMax-family TTS models; CosyVoice-family models ignore "
             "emotion."),
    number_row("add_silence", {}, {}, "MiniMax native sentence silence passthrough."),
    kVoiceSettingsObject,
    object_row("audio_setting", kAudioSettings, ExtraKeys::Open,
               "Optional audio output controls, such as sample_rate, bitrate, and channel."),
    boolean_row("prefer_sync_tts", "Prefer synchronous TTS when the backend supports both sync and async modes."),
    boolean_row("prefer_async_tts", "Prefer asynchronous TTS for long narration when the backend supports it."),
    boolean_row("async_tts", "Force async TTS mode when supported by the backend."),
    string_row("responseFormat", "Audio format, usually mp3."),
    string_row("title", "Optional media library title for the generated audio asset."),
    string_row("projectId", "Optional project id to attach to the generated media asset."),
    string_row("boundManuscriptPath", "Optional manuscript path to bind the generated audio asset."),
    boolean_row("waitForCompletion", "When true, wait for the queued audio job to complete before returning."),
};

}  // namespace

Json voice_clone_input_schema() {
  return build_input_schema(kVoiceClone,
                            "Queue a managed local or OSS audio sample for cloning into a reusable platform voice_id. "
                            "Do not pass external URLs.");
}

Json voice_id_input_schema() { return build_input_schema(kVoiceId); }

Json voice_result_schema() { return build_result_schema(kVoiceResultData); }

Json voice_bind_asset_input_schema() {
  return build_input_schema(kBindAsset, "Bind an existing platform voice_id to a person or role asset.");
}

Json voice_speech_input_schema() {
  return build_input_schema(
      kVoiceSpeech,
      "Generate narration audio from `input` or ordered `segments` using a platform voice id. Always include the "
      "selected TTS `model` when known. This is not the entrypoint for video requests; AI chat video work must start "
      "from `video-director`. Use CosyVoice SSML only when the current audio workflow explicitly supports it; "
      "unsupported CosyVoice SSML such as <prosody> is rejected locally, and CosyVoice pitch neutral is 1, not 0. "
      "MiniMax should invoke `tts-director` and then create `segments` with `emotion` controls. Do not call "
      "voice.speech repeatedly and merge manually.");
}

}  // namespace zarvo
