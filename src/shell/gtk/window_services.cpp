// Notifications, opening with the system's handler, the clipboard and the
// folder chooser of the window.
#include "shell/gtk/window_services.h"

#include <future>
#include <iostream>
#include <memory>

#ifdef ZARVO_HAVE_LIBNOTIFY
#include <libnotify/notify.h>
#endif

#include "shell/gtk/file_chooser_dialogs.h"
#include "shell/gtk/main_loop.h"
#include "shell/gtk/richpost_page_renderer.h"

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

namespace {

void clipboard_text_received(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<std::promise<std::string>> handoff(static_cast<std::promise<std::string>*>(data));
  handoff->set_value(text ? text : "");
}

}  // namespace

// A worker never blocks the loop: it queues the request there and waits for
// the callback. On the loop itself GTK's own waiting forms are used.
Result<std::string> WindowServices::read_clipboard_text() {
  if (on_main_loop_thread()) {
    char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  auto handoff = std::make_unique<std::promise<std::string>>();
  auto received = handoff->get_future();
  // The callback owns the promise from here on.
  post_to_main_loop([handoff = handoff.release()] {
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), clipboard_text_received, handoff);
  });
  return received.get();
}

Status WindowServices::write_clipboard_text(const std::string& text) {
  run_on_main_loop([&] {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), static_cast<gint>(text.size()));
  });
  return ok_status();
}

Result<bool> WindowServices::copy_clipboard_image(const std::filesystem::path& image) {
  // Decoding may take a while; only the clipboard call runs on the loop.
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(image.c_str(), &error);
  if (!picture) {
    if (error) g_error_free(error);
    return false;
  }
  run_on_main_loop([&] { gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), picture); });
  g_object_unref(picture);
  return true;
}

Result<std::vector<std::string>> WindowServices::pick_folder(const std::string& title) {
  return gtk_open_file_dialog(window_, title, true, false);
}

DesktopServices WindowServices::desktop_services() {
  DesktopServices services;
  services.read_clipboard_text = [this] { return read_clipboard_text(); };
  services.write_clipboard_text = [this](const std::string& text) { return write_clipboard_text(text); };
  services.pick_folder = [this](const std::string& title) { return pick_folder(title); };
  services.open_file_dialog = [this](const std::string& title, bool folder_mode, bool multiple) {
    return gtk_open_file_dialog(window_, title, folder_mode, multiple);
  };
  services.save_file_dialog = [this](const std::string& title, const std::string& proposed_name,
                                     const std::optional<std::filesystem::path>& initial_dir) {
    return gtk_save_file_dialog(window_, title, proposed_name, initial_dir);
  };
  services.show_notification = [this](const std::string& title, const std::optional<std::string>& body,
                                      const std::optional<std::string>& sound) {
    return show_notification(title, body, sound);
  };
  services.open_target = [this](const std::string& target) { return open_with_system(target); };
  services.copy_clipboard_image = [this](const std::filesystem::path& image) { return copy_clipboard_image(image); };
  services.render_richpost_pages = render_richpost_pages_offscreen;
  return services;
}

}  // namespace zarvo
