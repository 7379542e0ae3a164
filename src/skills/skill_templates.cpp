// The two templates of a freshly named skill.
#include "skills/skill_templates.h"

#include "helpers/text_paths.h"

namespace zarvo {

SkillRecord new_user_skill_record(const std::string& name) {
  SkillRecord out;
  out.name = name;
  out.description = name + " skill";
  out.location = "skills://" + path_to_slug(name);
  out.body =
      "---\n"
      "allowedRuntimeModes: []\n"
      "allowedTools: []\n"
      "blockedTools: []\n"
      "hookMode: inline\n"
      "autoActivate: false\n"
      "activationScope: turn\n"
      "contextNote: \n"
      "---\n"
      "# " +
      name +
      "\n"
      "\n"
      "Describe this skill's runtime rules, prompt patches, and execution contract here.";
  out.source_scope = "user";
  out.is_builtin = false;
  out.disabled = false;
  return out;
}

SkillRecord market_placeholder_skill_record(const std::string& name) {
  SkillRecord out;
  out.name = name;
  out.description = "Market placeholder skill: " + name;
  out.location = "skills://market/" + name;
  out.body =
      "---\n"
      "allowedRuntimeModes: []\n"
      "allowedTools: []\n"
      "blockedTools: []\n"
      "hookMode: forked\n"
      "autoActivate: false\n"
      "activationScope: turn\n"
      "contextNote: Registered as a market placeholder. This does not provision CLI tools or external runtimes.\n"
      "---\n"
      "# " +
      name +
      "\n"
      "\n"
      "This skill entry was registered from the market installer as a placeholder only.\n"
      "\n"
      "It does not install upstream toolchains, npm packages, binaries, or other external runtimes.\n"
      "Use the CLI runtime control plane to provision required tools, then replace this body with the upstream "
      "skill contract or runtime modifiers.";
  out.is_builtin = false;
  out.disabled = false;
  return out;
}

}  // namespace zarvo
