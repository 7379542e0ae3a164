// The main window's grant of built-in operations.
#include "shell/shell_access.h"

#include <initializer_list>

namespace zarvo {

namespace {

void grant(ShellAccessTable& table, std::string_view area, std::initializer_list<std::string_view> operations) {
  for (auto op : operations) table.granted.insert("plugin:" + std::string(area) + "|" + std::string(op));
}

}  // namespace

ShellAccessTable main_window_access_table() {
  ShellAccessTable table;
  grant(table, "app",
        {"name", "version", "identifier", "shell_version", "bundle_type", "register_listener", "remove_listener"});
  grant(table, "event", {"listen", "unlisten", "emit", "emit_to"});
  grant(table, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant(table, "menu",
        {"new",
         "append",
         "prepend",
         "insert",
         "remove",
         "remove_at",
         "items",
         "get",
         "popup",
         "create_default",
         "set_as_app_menu",
         "set_as_window_menu",
         "set_as_windows_menu_for_nsapp",
         "set_as_help_menu_for_nsapp",
         "text",
         "set_text",
         "is_enabled",
         "set_enabled",
         "set_accelerator",
         "is_checked",
         "set_checked",
         "set_icon"});
  grant(table, "notification",
        {"is_permission_granted", "request_permission", "permission_state", "check_permissions", "notify", "show",
         "batch", "cancel", "get_pending", "get_active", "remove_active", "register_action_types", "register_listener",
         "list_channels", "create_channel", "delete_channel"});
  grant(table, "path",
        {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"});
  grant(table, "resources", {"close"});
  grant(table, "tray",
        {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
         "set_show_menu_on_left_click", "set_title", "set_tooltip", "set_visible", "set_temp_dir_path"});
  grant(table, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  grant(table, "window",
        {"get_all_windows",
         "scale_factor",
         "inner_position",
         "outer_position",
         "inner_size",
         "outer_size",
         "is_fullscreen",
         "is_minimized",
         "is_maximized",
         "is_focused",
         "is_decorated",
         "is_resizable",
         "is_maximizable",
         "is_minimizable",
         "is_closable",
         "is_visible",
         "is_enabled",
         "is_always_on_top",
         "title",
         "theme",
         "current_monitor",
         "primary_monitor",
         "monitor_from_point",
         "available_monitors",
         "cursor_position",
         "internal_toggle_maximize",
         "close",
         "minimize",
         "toggle_maximize",
         "start_dragging",
         "set_theme"});
  return table;
}

bool is_builtin_operation_name(std::string_view name) { return name.substr(0, 7) == "plugin:"; }

Status check_builtin_access(const ShellAccessTable& table, std::string_view window_label, bool own_content,
                            std::string_view operation) {
  if (window_label == "main" && own_content && table.granted.contains(operation)) return ok_status();
  std::string text = "Command ";
  text.append(operation);
  text += " not allowed by ACL";
  return Error{text};
}

}  // namespace zarvo
