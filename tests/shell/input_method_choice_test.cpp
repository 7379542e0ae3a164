// The window's input module: GTK's simple context when no input method is
// configured, nothing changed when one is.
#include <gtest/gtest.h>

#include <string>

#include "shell/input_method_choice.h"

namespace zarvo {
namespace {

TEST(InputMethodChoice, SimpleContextOnlyWhenNothingIsConfigured) {
  struct Case {
    const char* name;
    const char* gtk_im_module;
    const char* xmodifiers;
    const char* settings;
    const char* chosen;  // nullptr: GTK's own choice stays
  };
  const Case cases[] = {
      {"nothing configured", nullptr, nullptr, nullptr, kSimpleInputContext},
      {"variables set but empty", "", "", "", kSimpleInputContext},
      {"module named", "ibus", nullptr, nullptr, nullptr},
      {"xim named", "xim", nullptr, nullptr, nullptr},
      {"X modifiers name a server", nullptr, "@im=fcitx", nullptr, nullptr},
      {"display setting names one", nullptr, nullptr, "fcitx", nullptr},
      {"all configured", "fcitx", "@im=fcitx", "fcitx", nullptr},
  };
  for (const auto& c : cases) {
    const char* chosen = window_input_module(c.gtk_im_module, c.xmodifiers, c.settings);
    EXPECT_EQ(std::string(chosen ? chosen : "(unchanged)"), std::string(c.chosen ? c.chosen : "(unchanged)")) << c.name;
  }
}

}  // namespace
}  // namespace zarvo
