// The approved storyboard of a video request as beats (time, picture, sound,
// shot): read from a Markdown table whose header names the columns, or from
// shot objects; and the numbers of a beat's time, from which the video's
// length follows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct StoryboardBeat {
  std::string time;
  std::string picture;
  std::string sound;
  std::string shot;
};

// "time", "picture", "sound" or "shot" for a header cell, none otherwise.
std::optional<std::string> classify_storyboard_column(std::string_view cell);

// "<br>" forms become " / ", white space collapses, backticks at the ends go.
std::string clean_storyboard_cell(std::string_view cell);

// The beats of the rows after the first storyboard header line of the text.
std::vector<StoryboardBeat> parse_storyboard_table(std::string_view text);

// One beat of a shot object, or none without a time or a picture.
std::optional<StoryboardBeat> storyboard_shot_from_object(const Json& object);

// The first storyboard member of the request that gives a beat, else a
// confirmed project document's script body, else the request's prompt.
std::vector<StoryboardBeat> storyboard_beats_for_request(const Json& request, const Json* project = nullptr);

// Each maximal run of ASCII digits and "." that reads as a decimal number.
std::vector<double> beat_time_numbers(std::string_view time);

}  // namespace zarvo
