// Built-in operations of the Linux window.
#include "shell/gtk/builtin_operations.h"

#include <filesystem>
#include <functional>
#include <map>

#include <webkit2/webkit2.h>

#include "events/event_sink.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

std::string text_arg(const std::optional<Json>& args, const char* key) {
  if (!args || !args->is_object()) return {};
  auto it = args->find(key);
  return it != args->end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }

bool window_state_has(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & flag);
}

using Operation =
    std::function<Result<Json>(const ShellApp&, GtkWindow*, const ShellContext&, const std::optional<Json>&)>;

const std::map<std::string, Operation, std::less<>>& operations() {
  static const std::map<std::string, Operation, std::less<>> table = {
      {"plugin:app|name", [](auto&, auto*, const ShellContext& c, auto&) -> Result<Json> { return Json(c.config.product_name); }},
      {"plugin:app|version", [](auto&, auto*, const ShellContext& c, auto&) -> Result<Json> { return Json(c.config.version); }},
      {"plugin:app|identifier", [](auto&, auto*, const ShellContext& c, auto&) -> Result<Json> { return Json(c.config.identifier); }},
      {"plugin:app|shell_version", [](auto&, auto*, auto&, auto&) -> Result<Json> {
         return Json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                     "." + std::to_string(webkit_get_micro_version()));
       }},
      {"plugin:app|bundle_type", [](auto&, auto*, auto&, auto&) -> Result<Json> { return Json("executable"); }},
      // Listening happens inside the page's bridge; the back end has nothing to record.
      {"plugin:event|listen", [](auto&, auto*, auto&, auto&) -> Result<Json> { return Json(); }},
      {"plugin:event|unlisten", [](auto&, auto*, auto&, auto&) -> Result<Json> { return Json(); }},
      {"plugin:event|emit", [](auto&, auto*, auto&, const std::optional<Json>& args) -> Result<Json> {
         std::string name = text_arg(args, "event");
         if (name.empty()) return Error{"event name is required"};
         emit_event(name, args->value("payload", Json()));
         return Json();
       }},
      {"plugin:event|emit_to", [](auto&, auto*, auto&, const std::optional<Json>& args) -> Result<Json> {
         std::string name = text_arg(args, "event");
         if (name.empty()) return Error{"event name is required"};
         emit_event(name, args->value("payload", Json()));
         return Json();
       }},
      {"plugin:path|basename", [](auto&, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         return Json(fs::path(text_arg(a, "path")).filename().string());
       }},
      {"plugin:path|dirname", [](auto&, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         return Json(fs::path(text_arg(a, "path")).parent_path().string());
       }},
      {"plugin:path|extname", [](auto&, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         std::string ext = fs::path(text_arg(a, "path")).extension().string();
         return Json(ext.empty() ? ext : ext.substr(1));
       }},
      {"plugin:path|normalize", [](auto&, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         return Json(fs::path(text_arg(a, "path")).lexically_normal().string());
       }},
      {"plugin:path|is_absolute", [](auto&, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         return Json(fs::path(text_arg(a, "path")).is_absolute());
       }},
      {"plugin:path|join", [](auto&, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         fs::path joined;
         if (a && a->is_object() && a->contains("paths") && (*a)["paths"].is_array())
           for (const auto& part : (*a)["paths"]) if (part.is_string()) joined /= part.get<std::string>();
         return Json(joined.string());
       }},
      {"plugin:notification|is_permission_granted", [](auto&, auto*, auto&, auto&) -> Result<Json> { return Json(true); }},
      {"plugin:notification|request_permission", [](auto&, auto*, auto&, auto&) -> Result<Json> { return Json("granted"); }},
      {"plugin:notification|permission_state", [](auto&, auto*, auto&, auto&) -> Result<Json> { return Json("granted"); }},
      {"plugin:notification|notify", [](const ShellApp& app, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         std::string title = text_arg(a, "title");
         std::string body = text_arg(a, "body");
         ZARVO_TRY_STATUS(app.services->show_notification(title, body.empty() ? std::nullopt : std::optional(body), std::nullopt));
         return Json();
       }},
      {"plugin:window|close", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { gtk_window_close(w); return Json(); }},
      {"plugin:window|minimize", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { gtk_window_iconify(w); return Json(); }},
      {"plugin:window|toggle_maximize", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> {
         gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
         return Json();
       }},
      {"plugin:window|internal_toggle_maximize", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> {
         gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
         return Json();
       }},
      {"plugin:window|set_theme", [](auto&, auto*, auto&, const std::optional<Json>& a) -> Result<Json> {
         std::string theme = text_arg(a, "theme");
         g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
         return Json();
       }},
      {"plugin:window|title", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> {
         const char* t = gtk_window_get_title(w);
         return Json(t ? t : "");
       }},
      {"plugin:window|is_maximized", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(bool(gtk_window_is_maximized(w))); }},
      {"plugin:window|is_minimized", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(window_state_has(w, GDK_WINDOW_STATE_ICONIFIED)); }},
      {"plugin:window|is_fullscreen", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(window_state_has(w, GDK_WINDOW_STATE_FULLSCREEN)); }},
      {"plugin:window|is_focused", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(bool(gtk_window_is_active(w))); }},
      {"plugin:window|is_decorated", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(bool(gtk_window_get_decorated(w))); }},
      {"plugin:window|is_resizable", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(bool(gtk_window_get_resizable(w))); }},
      {"plugin:window|is_visible", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(bool(gtk_widget_get_visible(GTK_WIDGET(w)))); }},
      {"plugin:window|is_closable", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(bool(gtk_window_get_deletable(w))); }},
      {"plugin:window|scale_factor", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w))); }},
      {"plugin:window|inner_size", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> {
         int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
         return size_json(gtk_widget_get_allocated_width(GTK_WIDGET(w)) * scale, gtk_widget_get_allocated_height(GTK_WIDGET(w)) * scale);
       }},
      {"plugin:window|outer_size", [](auto&, GtkWindow* w, auto&, auto&) -> Result<Json> {
         int width = 0, height = 0, scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
         gtk_window_get_size(w, &width, &height);
         return size_json(width * scale, height * scale);
       }},
  };
  return table;
}

}  // namespace

Result<Json> run_builtin_operation(const ShellApp& app, GtkWindow* window, const ShellContext& context,
                                   const std::string& operation, const std::optional<Json>& args) {
  auto it = operations().find(operation);
  if (it == operations().end()) return Error{"Command " + operation + " is not available in this shell"};
  return it->second(app, window, context, args);
}

}  // namespace zarvo
