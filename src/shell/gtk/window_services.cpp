// Notifications and opening with the system's handler.
#include "shell/gtk/window_services.h"

#include <iostream>

#ifdef ZARVO_HAVE_LIBNOTIFY
#include <libnotify/notify.h>
#endif

#include "shell/gtk/main_loop.h"

namespace zarvo {

WindowServices::WindowServices(std::string app_name) : app_name_(std::move(app_name)) {}

Status WindowServices::show_notification(const std::string& title, const std::optional<std::string>& body,
                                         const std::optional<std::string>& sound) {
  Status outcome;
  run_on_main_loop([&] {
#ifdef ZARVO_HAVE_LIBNOTIFY
    if (!notify_is_initted() && !notify_init(app_name_.c_str())) {
      std::cerr << "notification (no notification service): " << title << std::endl;
      return;
    }
    NotifyNotification* n = notify_notification_new(title.c_str(), body ? body->c_str() : nullptr, nullptr);
    if (sound) notify_notification_set_hint_string(n, "sound-name", sound->c_str());
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
      // Without a notification service (no desktop session) the message is only logged.
      std::cerr << "notification (" << (error ? error->message : "not shown") << "): " << title << std::endl;
      if (error) g_error_free(error);
    }
    g_object_unref(n);
#else
    std::cerr << "notification: " << title << std::endl;
#endif
  });
  return outcome;
}

Status WindowServices::open_with_system(const std::string& target) {
  Status outcome;
  run_on_main_loop([&] {
    std::string uri = target;
    if (!target.empty() && target.front() == '/') {
      GError* error = nullptr;
      char* file_uri = g_filename_to_uri(target.c_str(), nullptr, &error);
      if (!file_uri) {
        outcome = Error{error ? error->message : "invalid path"};
        if (error) g_error_free(error);
        return;
      }
      uri = file_uri;
      g_free(file_uri);
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      outcome = Error{error ? error->message : "no handler for " + uri};
      if (error) g_error_free(error);
    }
  });
  return outcome;
}

}  // namespace zarvo
