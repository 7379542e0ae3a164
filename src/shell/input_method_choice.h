// Which input method the window's text fields use. GTK picks one by locale
// when nothing is configured, and for Chinese, Japanese and Korean that is
// the X input method module, which without an input-method server leaves the
// window unrepainted once a field has focus. With nothing configured the
// window uses GTK's own simple context instead; a configured input method is
// always kept.
#pragma once

namespace zarvo {

// GTK's built-in context (dead keys and Ctrl+Shift+U, no server needed).
inline constexpr const char* kSimpleInputContext = "gtk-im-context-simple";

// The input module the window sets, or nullptr to leave GTK's choice alone.
// The arguments are the variables GTK_IM_MODULE and XMODIFIERS and the
// display's own "gtk-im-module" setting (each nullptr when unset); any of
// them set and not empty counts as a configured input method.
const char* window_input_module(const char* gtk_im_module, const char* xmodifiers, const char* settings_im_module);

}  // namespace zarvo
