// Voice job answers.
#include "voice/voice_jobs.h"

#include "helpers/json_members.h"

namespace zarvo {

int64_t voice_job_wait_ms(const Json& payload) {
  const Json* value = find_member(payload, "timeoutMs");
  if (!value || !value->is_number_integer()) return kVoiceJobDefaultWaitMs;
  if (value->is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), INT64_MAX));
  int64_t ms = value->get<int64_t>();
  return ms < 0 ? kVoiceJobDefaultWaitMs : ms;
}

Json shape_speech_job_answer(const Json& view) {
  const Json* artifacts = find_member(view, "artifacts");
  if (!artifacts || !artifacts->is_array() || artifacts->empty()) return view;
  const Json* audio = nullptr;
  for (auto it = artifacts->rbegin(); it != artifacts->rend(); ++it) {
    const Json* kind = find_member(*it, "kind");
    if (kind && kind->is_string() && kind->get_ref<const std::string&>() == "audio") {
      audio = &*it;
      break;
    }
  }
  if (!audio) return view;
  Json metadata = member_or(*audio, "metadata", nullptr);
  Json asset = metadata.is_object() && metadata.contains("asset") ? metadata["asset"] : metadata;
  auto pick = [&](const char* key) -> Json {
    if (const Json* own = find_member(*audio, key)) return *own;
    if (const Json* from_asset = find_member(asset, key)) return *from_asset;
    return nullptr;
  };
  size_t segments = 0;
  for (const Json& artifact : *artifacts) {
    const Json* kind = find_member(artifact, "kind");
    if (kind && kind->is_string() && kind->get_ref<const std::string&>() == "audio_segment") ++segments;
  }
  return Json{{"success", true},
              {"jobId", member_or(view, "jobId", nullptr)},
              {"status", member_or(view, "status", nullptr)},
              {"finalAudio",
               {{"artifactId", member_or(*audio, "artifactId", nullptr)},
                {"asset", asset},
                {"path", pick("absolutePath")},
                {"relativePath", pick("relativePath")},
                {"previewUrl", pick("previewUrl")},
                {"mimeType", pick("mimeType")}}},
              {"segmentCount", segments},
              {"message",
               "Speech synthesis completed. Use finalAudio.previewUrl or finalAudio.path for playback; do not present "
               "segment files as the final output."}};
}

}  // namespace zarvo
