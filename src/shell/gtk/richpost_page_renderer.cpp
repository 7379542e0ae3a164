// The rich-post page renderer: an offscreen web view whose pages come only
// through "zarvo-richpost:", drawn by WebKit's snapshot.
#include "shell/gtk/richpost_page_renderer.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "manuscripts/richpost_pages/richpost_layout_page.h"
#include "shell/gtk/main_loop.h"
#include "shell/render_choice.h"
#include "shell/richpost_page_source.h"

namespace zarvo {

namespace {

constexpr int kPageWidth = 1080;
constexpr int kPageHeight = 1440;
constexpr double kPageUnits = 560;
constexpr guint kPageTimeLimitSeconds = 15;
constexpr uint64_t kMaxServedBytes = 64ull << 20;
// Every connection of the view's network session goes to this proxy, where
// nothing listens: what a page's policy does not govern (a preconnect) still
// never leaves the machine, and no name is looked up for it.
constexpr const char* kNoNetworkProxy = "http://127.0.0.1:1";

// One page being drawn; only the main loop touches it after the hand-off.
struct PageJob {
  // The batch is shared: a caller that gave up waiting leaves it to the loop.
  std::shared_ptr<const RichpostRenderBatch> batch;
  std::filesystem::path page_file;
  std::string address;
  std::promise<Result<std::string>> done;
  bool finished = false;
  guint time_limit = 0;
};

struct Renderer {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<PageJob> job;
};

Renderer* g_renderer = nullptr;

void finish_job(const std::shared_ptr<PageJob>& job, Result<std::string> outcome) {
  if (!job || job->finished) return;
  job->finished = true;
  if (job->time_limit) g_source_remove(job->time_limit);
  job->time_limit = 0;
  if (g_renderer && g_renderer->job == job) g_renderer->job.reset();
  job->done.set_value(std::move(outcome));
}

void refuse(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(g_quark_from_static_string("zarvo-richpost"), 1, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_richpost_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* address = webkit_uri_scheme_request_get_uri(request);
  if (!g_renderer || !g_renderer->job || !address) {
    refuse(request, "no page is being drawn");
    return;
  }
  auto served = resolve_richpost_address(*g_renderer->job->batch, address);
  if (!served.ok()) {
    refuse(request, served.error());
    return;
  }
  auto bytes = read_richpost_served_bytes(*served, kMaxServedBytes);
  if (!bytes.ok()) {
    refuse(request, bytes.error());
    return;
  }
  std::string body = served->is_page ? prepare_richpost_page_document(*bytes) : std::move(*bytes);
  GBytes* data = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kRichpostPagePolicy);
  soup_message_headers_append(headers, "X-DNS-Prefetch-Control", "off");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

// Only the page being drawn is ever navigated to; no window opens.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  bool current = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_renderer && g_renderer->job && uri &&
                 g_renderer->job->address == uri;
  if (current) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The snapshot painted onto a 1080 × 1440 picture (a scaled display draws
// the view at its own scale) and written as PNG.
Result<std::string> page_png(cairo_surface_t* snapshot) {
  cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(page);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  double width = 0, height = 0;
  if (cairo_surface_get_type(snapshot) == CAIRO_SURFACE_TYPE_IMAGE) {
    width = cairo_image_surface_get_width(snapshot);
    height = cairo_image_surface_get_height(snapshot);
  }
  if (width > 0 && height > 0) cairo_scale(cr, kPageWidth / width, kPageHeight / height);
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_status_t status = cairo_surface_write_to_png_stream(page, append_png_bytes, &png);
  cairo_surface_destroy(page);
  if (status != CAIRO_STATUS_SUCCESS)
    return Error{std::string("could not write the page picture: ") + cairo_status_to_string(status)};
  return png;
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PageJob>> held(static_cast<std::shared_ptr<PageJob>*>(data));
  GError* error = nullptr;
  cairo_surface_t* snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!snapshot) {
    finish_job(*held, Error{std::string("could not draw the page: ") + (error ? error->message : "no picture")});
    if (error) g_error_free(error);
    return;
  }
  finish_job(*held, page_png(snapshot));
  cairo_surface_destroy(snapshot);
}

// The typography the page's own script would apply (page scripts never run
// here), then a layout before the picture is taken. The scales are written
// in the C form whatever the user's locale ("1.2", never "1,2").
// The view is zoomed to draw the page's 560 units on 1080 pixels, but WebKit
// counts a viewport unit (vw, vh) in the view's own pixels and then zooms it
// again, so a size written in vw would come out almost twice as large as the
// page was laid out for. Every vw and vh of the page's styles is counted in
// the page's own width and height instead.
constexpr const char* kPageViewportUnits =
    " const unitW = window.innerWidth / 100, unitH = window.innerHeight / 100;"
    " root.style.setProperty('--rb-page-vw', unitW + 'px');"
    " root.style.setProperty('--rb-page-vh', unitH + 'px');"
    " const units = /(-?\\d*\\.?\\d+)(vw|vh)\\b/g;"
    " const fix = (style) => {"
    "  for (let i = style.length - 1; i >= 0; --i) {"
    "   const name = style[i], value = style.getPropertyValue(name);"
    "   if (!/\\d(vw|vh)\\b/.test(value)) continue;"
    "   style.setProperty(name, value.replace(units, (all, n, u) => 'calc(' + n + ' * var(--rb-page-' + u + '))'),"
    "    style.getPropertyPriority(name));"
    "  }"
    " };"
    " const walk = (rules) => { for (const rule of rules) { if (rule.style) fix(rule.style);"
    "  if (rule.cssRules) walk(rule.cssRules); } };"
    " for (const sheet of document.styleSheets) { try { walk(sheet.cssRules); } catch (e) {} }"
    " for (const node of document.querySelectorAll('[style]')) fix(node.style);";

std::string typography_script(double font_scale, double line_height_scale) {
  const std::string font = richpost_scale_text(font_scale);
  const std::string line = richpost_scale_text(line_height_scale);
  return "(() => {"
         " const root = document.documentElement;" +
         std::string(kPageViewportUnits) + " root.style.setProperty('--rb-font-scale', '" + font +
         "');"
         " root.style.setProperty('--rb-line-height-scale', '" +
         line +
         "');"
         " const host = document.querySelector('.rb-page-host');"
         " if (host) {"
         "  let base = parseFloat(getComputedStyle(host).getPropertyValue('--rb-body-line-height').trim() || '1.9');"
         "  if (!Number.isFinite(base)) base = 1.9;"
         "  host.style.setProperty('--rb-runtime-body-line-height', (base * " +
         line +
         ").toFixed(3));"
         " }"
         " return document.body ? document.body.offsetHeight : 0;"
         "})()";
}

void on_typography_applied(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PageJob>> held(static_cast<std::shared_ptr<PageJob>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    finish_job(*held, Error{std::string("could not apply the type scale: ") + error->message});
    g_error_free(error);
    return;
  }
  if ((*held)->finished) return;
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(source), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot, held.release());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || !g_renderer || !g_renderer->job) return;
  const char* uri = webkit_web_view_get_uri(view);
  auto job = g_renderer->job;
  if (job->finished || !uri || job->address != uri) return;
  const std::string script = typography_script(job->batch->font_scale, job->batch->line_height_scale);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, on_typography_applied,
                                      new std::shared_ptr<PageJob>(job));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  if (!g_renderer || !g_renderer->job || !uri || g_renderer->job->address != uri) return FALSE;
  finish_job(g_renderer->job, Error{std::string("the page did not load: ") + (error ? error->message : uri)});
  return TRUE;
}

Renderer* renderer_on_loop() {
  if (g_renderer) return g_renderer;
  auto renderer = std::make_unique<Renderer>();
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, kRichpostScheme, serve_richpost_scheme, nullptr, nullptr);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(kNoNetworkProxy, nullptr);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  // A content manager of its own, left empty: no user script, no handler.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  renderer->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(renderer->view);
  if (rendering_is_software_only("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE")))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The view's own scripts run; no script of a page, master or theme does.
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  // The CSS viewport is the 560-unit page.
  webkit_web_view_set_zoom_level(renderer->view, kPageWidth / kPageUnits);
  g_signal_connect(renderer->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(renderer->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(renderer->view, "load-failed", G_CALLBACK(on_load_failed), nullptr);

  renderer->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(renderer->window), kPageWidth, kPageHeight);
  gtk_widget_set_size_request(GTK_WIDGET(renderer->view), kPageWidth, kPageHeight);
  gtk_container_add(GTK_CONTAINER(renderer->window), GTK_WIDGET(renderer->view));
  gtk_widget_show_all(renderer->window);
  g_renderer = renderer.release();
  return g_renderer;
}

void start_job_on_loop(const std::shared_ptr<PageJob>& job) {
  Renderer* renderer = renderer_on_loop();
  renderer->job = job;
  job->time_limit = g_timeout_add_seconds(
      kPageTimeLimitSeconds,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::shared_ptr<PageJob>> held(static_cast<std::shared_ptr<PageJob>*>(data));
        (*held)->time_limit = 0;
        if (g_renderer && g_renderer->job == *held) webkit_web_view_stop_loading(g_renderer->view);
        finish_job(*held, Error{"the page was not drawn within 15 s"});
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<PageJob>(job));
  webkit_web_view_load_uri(renderer->view, job->address.c_str());
}

}  // namespace

Result<std::vector<std::string>> render_richpost_pages_offscreen(const RichpostRenderBatch& batch) {
  if (on_main_loop_thread()) return Error{"pages are drawn off the main loop"};
  // One page at a time: the view holds one document.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  auto shared = std::make_shared<const RichpostRenderBatch>(batch);
  std::vector<std::string> pictures;
  for (const auto& page : batch.page_files) {
    auto job = std::make_shared<PageJob>();
    job->batch = shared;
    job->page_file = page;
    job->address = richpost_page_address(batch.package_dir, page);
    auto outcome = job->done.get_future();
    post_to_main_loop([job] { start_job_on_loop(job); });
    // The loop's own limit ends every page; this one only covers a loop that
    // stopped running (the window closed meanwhile).
    if (outcome.wait_for(std::chrono::seconds(kPageTimeLimitSeconds + 15)) != std::future_status::ready) {
      return Error{"the page was not drawn: the window no longer runs"};
    }
    ZARVO_TRY_ASSIGN(std::string png, outcome.get());
    pictures.push_back(std::move(png));
  }
  return pictures;
}

}  // namespace zarvo
