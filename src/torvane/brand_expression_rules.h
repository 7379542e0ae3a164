// The space's brand expression rules as the text of its "writing-style"
// workspace skill: front matter the skill catalog reads, the space's style
// picture, fixed writing rules and one section per style axis, and the
// default document a space keeps until its style onboarding has run. Pure:
// values in, text out.
#pragma once

#include <string>

#include "torvane/style_profile.h"

namespace zarvo {

struct BrandExpressionRulesInput {
  TorvaneStyleAxes axes;
  std::string business_model_label;
  std::string account_role_label;
  std::string structure_label;
  std::string opening_label;
  // "hook" or "observational".
  std::string opening_style_id;
};

BrandExpressionRulesInput brand_expression_rules_input(const TorvaneDerivedProfile& profile);
std::string render_brand_expression_rules(const BrandExpressionRulesInput& input);

// The 46 lines a new space's writing-style skill holds.
std::string default_writing_style_skill_doc();

}  // namespace zarvo
