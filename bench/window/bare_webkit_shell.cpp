// The reference of the window figures bench: the least WebKitGTK program
// that does what the zarvo window's start needs of WebKit: a window with one
// web view whose page calls back into the program once through a script
// message handler and gets its reply. It runs until it is terminated.
// Given a folder holding a built page (index.html and what it loads), it
// shows that page instead, with no program behind it (its own calls to the
// program go unanswered), and calls back once the page has loaded: what a
// page costs WebKit's processes on its own.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body><p>shell</p><script>"
    "window.webkit.messageHandlers.probe.postMessage({cmd: 'ping'}).then(function (r) {"
    "  document.body.dataset.reply = String(r);"
    "});"
    "</script></body></html>";

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "pong");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

const char* g_page_folder = nullptr;

// The given page's files, as the program serves its own from its scheme.
void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string file = std::string(g_page_folder) + (path && *path && std::string(path) != "/" ? path : "/index.html");
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) {
    GError* error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string name = file;
  const char* type = name.ends_with(".js")     ? "text/javascript"
                     : name.ends_with(".css")  ? "text/css"
                     : name.ends_with(".html") ? "text/html"
                     : name.ends_with(".svg")  ? "image/svg+xml"
                     : name.ends_with(".png")  ? "image/png"
                                               : "application/octet-stream";
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Once the given page has loaded, the shell's own call back, as the
// built-in page makes it.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(view, "window.webkit.messageHandlers.probe.postMessage({cmd: 'ping'});", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "probe", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::probe", G_CALLBACK(on_message), nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  auto close_window = [](gpointer w) -> gboolean {
    gtk_window_close(GTK_WINDOW(w));
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, close_window, window);
  g_unix_signal_add(SIGINT, close_window, window);
  if (argc > 1) {
    g_page_folder = argv[1];
    WebKitWebContext* web_context = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(web_context, "shell-page", serve_page, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "shell-page");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "shell-page");
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_uri(view, "shell-page://app/index.html");
  } else {
    webkit_web_view_load_html(view, kPage, "about:blank");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
