// The pieces of an image plan ("imagePlanItems"): one entry compiled into the
// prompt sent to the provider (fixed English instructions keep planning labels
// out of the picture), the title of a planned image, and the product binding
// every generated asset records.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct CompiledImagePlanItem {
  std::string prompt;
  std::optional<std::string> title;
};

// None when the entry has neither a ready "compiledPrompt" nor a visual brief.
std::optional<CompiledImagePlanItem> compile_image_prompt(const Json& entry);

// The item's title, else the request's (numbered in a plan of two or more),
// else the first 24 characters of the prompt.
std::optional<std::string> plan_item_title(const std::optional<std::string>& request_title,
                                           const std::optional<std::string>& item_title, const std::string& prompt,
                                           size_t position, size_t count);

// The request's product binding completed (platform, market, locale, version
// key and id), with the project id when given; null without a usable one.
Json product_binding_of_image_request(const Json& payload, const std::optional<std::string>& project_id);

}  // namespace zarvo
