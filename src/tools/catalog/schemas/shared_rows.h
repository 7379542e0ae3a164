// Rows two action schemas share: the speech controls of the voice.speech and
// Operate inputs, and the image plan item of the image.generate and Operate
// inputs.
#pragma once

#include <string_view>

#include "tools/catalog/schema_table.h"

namespace zarvo {

// "whipser" is a value the providers accept as written, beside "whisper".
inline constexpr std::string_view kSpeechEmotions[] = {"happy",     "sad",  "angry",  "fearful", "disgusted",
                                                       "surprised", "calm", "fluent", "whipser", "whisper"};

// Speed is a multiplier; its bounds are floating-point numbers.
inline constexpr SchemaBound kSpeechSpeedMinimum = bound(0.5);
inline constexpr SchemaBound kSpeechSpeedMaximum = bound(2.0);

// The MiniMax pitch of one segment (or of the MiniMax voice settings).
inline constexpr SchemaRow kMiniMaxSegmentPitch =
    integer_row("pitch",
                "MiniMax-only segment pitch control. Do not use this for CosyVoice; set CosyVoice pitch inside SSML "
                "<speak pitch=\"1\"> where neutral is 1, not 0.",
                -12, 12);

// One item of a coordinated multi-image plan; closed, nothing required.
inline constexpr SchemaRow kImagePlanItem[] = {
    string_row("title"),
    string_row("prompt"),
    string_row("copy"),
    string_row("compiledPrompt"),
};
inline constexpr SchemaRow kImagePlanItemObject = object_row({}, kImagePlanItem, ExtraKeys::Closed);

}  // namespace zarvo
