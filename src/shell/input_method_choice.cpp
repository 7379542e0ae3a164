// Choosing the window's input module.
#include "shell/input_method_choice.h"

namespace zarvo {

namespace {

bool is_set(const char* value) { return value && *value; }

}  // namespace

const char* window_input_module(const char* gtk_im_module, const char* xmodifiers, const char* settings_im_module) {
  if (is_set(gtk_im_module) || is_set(xmodifiers) || is_set(settings_im_module)) return nullptr;
  return kSimpleInputContext;
}

}  // namespace zarvo
