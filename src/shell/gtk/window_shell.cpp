// The window shell: the main window, its web view, the two custom schemes,
// the bridge between page and back end, and the event sink that forwards
// front-end events to the page.
#include "shell/gtk/window_shell.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glib-unix.h>
#include <malloc.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/runtime.h"
#include "events/event_sink.h"
#include "json/json_depth.h"
#include "json/json_prewritten.h"
#include "shell/ascii_json_text.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/builtin_operations.h"
#include "shell/gtk/exit_save_notice.h"
#include "shell/gtk/main_loop.h"
#include "shell/gtk/window_services.h"
#include "shell/input_method_choice.h"
#include "shell/local_file_scope.h"
#include "shell/media_permission.h"
#include "shell/render_choice.h"
#include "shell/request_nesting.h"
#include "shell/window_commands.h"

namespace zarvo {

namespace {

constexpr const char* kAppScheme = "zarvo";
constexpr const char* kAssetScheme = "zarvo-asset";
// An open-ended range is answered in pieces this large, so seeking in a long
// video never reads the whole file into memory.
constexpr uint64_t kMaxRangePiece = 8u << 20;

// The window's icon in the sizes handed to the window manager.
struct WindowIcons {
  GList* pixbufs = nullptr;
  WindowIcons() = default;
  WindowIcons(WindowIcons&& other) noexcept : pixbufs(std::exchange(other.pixbufs, nullptr)) {}
  WindowIcons& operator=(WindowIcons&&) = delete;
  ~WindowIcons() { g_list_free_full(pixbufs, g_object_unref); }
};

struct Shell {
  AppState* state = nullptr;
  ShellContext context;
  WindowShellOptions options;
  ScopeFolders scope;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<WindowServices> services;
  ShellApp app;
  // The page's calls made before the back end's state was built and the
  // setup hook ran, answered in their order once it has.
  bool serving = false;
  std::vector<std::function<void()>> held_calls;
  // The setup hook's background work, started once the page's first call
  // has been answered (or after kAfterFirstReplyLimit without one).
  bool first_reply_sent = false;
  std::vector<std::function<void()>> after_first_reply;
  // Decoded beside the page's start, set before the window is shown.
  std::future<WindowIcons> icons;
  // Large replies' texts by their key, each fetched once by the page's
  // bridge (kFetchedReplyPath); dropped when a page starts to load.
  std::unordered_map<std::string, std::string> fetched_replies;
#ifdef ZARVO_WINDOW_SELF_TESTS
  bool page_loaded = false;
  bool self_test_started = false;
  std::shared_ptr<std::atomic<bool>> self_test_done = std::make_shared<std::atomic<bool>>(false);
#endif
};

Shell* g_shell = nullptr;

bool is_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, kAppOrigin);
}

// ---- schemes --------------------------------------------------------------

// A large text's pages go back to the system once WebKit has read it.
constexpr size_t kLargeReplyBytes = size_t{1} << 20;

// The bytes are handed to WebKit as they are, freed once it has read them.
void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string bytes,
                       const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  gsize size = bytes.size();
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), size,
      +[](gpointer text) {
        auto* held = static_cast<std::string*>(text);
        bool large = held->size() >= kLargeReplyBytes;
        delete held;
        if (large) malloc_trim(0);
      },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Access-Control-Allow-Origin", "zarvo://app");
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

// A large reply's text, to the window's own page, once (send_written_reply).
void serve_fetched_reply(WebKitURISchemeRequest* request, const char* key) {
  auto found = g_shell->fetched_replies.find(key);
  if (found == g_shell->fetched_replies.end() || webkit_uri_scheme_request_get_web_view(request) != g_shell->view) {
    finish_with_bytes(request, 404, "text/plain", "not found");
    return;
  }
  std::string text = std::move(found->second);
  g_shell->fetched_replies.erase(found);
  finish_with_bytes(request, 200, "application/json", std::move(text), {{"Cache-Control", "no-store"}});
}

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* host_uri = webkit_uri_scheme_request_get_uri(request);
  if (!g_str_has_prefix(host_uri, kAppOrigin)) {
    finish_with_bytes(request, 404, "text/plain", "not found");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && g_str_has_prefix(path, kFetchedReplyPath)) {
    serve_fetched_reply(request, path + std::strlen(kFetchedReplyPath));
    return;
  }
  auto served = serve_front_end_asset(g_shell->context.front_end, path ? path : "/");
  if (!served) {
    finish_with_bytes(request, 404, "text/plain", "the front end has no entry page");
    return;
  }
  finish_with_bytes(request, 200, served->content_type, std::move(served->bytes));
}

// Up to `length` bytes of the opened file from `first` (fewer at its end).
std::string read_opened_piece(const OpenedFile& opened, uint64_t first, uint64_t length) {
  std::string bytes(length, '\0');
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(opened.file.fd, bytes.data() + got, length - got, static_cast<off_t>(first + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// A picture written as SVG text under another image name (the placeholder
// covers keep their ".png" names) is served as what it holds.
std::string sniffed_image_type(const std::string& by_name, const OpenedFile& file) {
  if (by_name.rfind("image/", 0) != 0 || by_name == "image/svg+xml") return by_name;
  std::string head = read_opened_piece(file, 0, 512);
  size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return by_name;
  std::string_view lead = std::string_view(head).substr(start);
  bool svg = lead.rfind("<svg", 0) == 0 || (lead.rfind("<?xml", 0) == 0 && head.find("<svg") != std::string::npos);
  return svg ? "image/svg+xml" : by_name;
}

void serve_asset_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  constexpr std::string_view kPrefix = "zarvo-asset://asset/";
  std::string_view text = uri ? uri : "";
  if (text.substr(0, kPrefix.size()) != kPrefix) {
    finish_with_bytes(request, 404, "text/plain", "not found");
    return;
  }
  std::string encoded(text.substr(kPrefix.size()));
  if (auto q = encoded.find_first_of("?#"); q != std::string::npos) encoded.resize(q);
  // Opened once and judged where it was opened; what is served is read from
  // that descriptor, never by its name again.
  auto file = open_window_asset(g_shell->state, g_shell->scope, encoded);
  if (!file.ok()) {
    int status = file.error_kind() == ErrorKind::NotFound ? 404 : 403;
    finish_with_bytes(request, status, "text/plain", file.error());
    return;
  }
  const uint64_t size = file->size;
  std::string content_type = sniffed_image_type(content_type_for_path(file->real_path.string()), *file);
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_header = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  auto range = parse_byte_range(range_header ? range_header : "", size);
  if (!range.ok()) {
    finish_with_bytes(request, 416, "text/plain", range.error(),
                      {{"Content-Range", "bytes */" + std::to_string(size)}});
    return;
  }
  uint64_t first = 0, length = size;
  if (*range) {
    first = (*range)->first;
    length = std::min((*range)->length, kMaxRangePiece);
  }
  std::string bytes = read_opened_piece(*file, first, length);
  std::vector<std::pair<std::string, std::string>> headers = {{"Accept-Ranges", "bytes"}};
  if (*range) {
    headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                              std::to_string(first + bytes.size() - 1) + "/" + std::to_string(size));
    finish_with_bytes(request, 206, content_type, std::move(bytes), headers);
  } else {
    finish_with_bytes(request, 200, content_type, std::move(bytes), headers);
  }
}

// ---- events ---------------------------------------------------------------

class WindowEventSink : public EventSink {
 public:
  void emit(std::string_view event, const std::string& payload_json) override {
    post_to_main_loop([name = std::string(event), payload = payload_json.empty() ? "null" : payload_json] {
      if (!g_shell || !g_shell->view || !is_own_page(g_shell->view)) return;
      GVariantDict dict;
      g_variant_dict_init(&dict, nullptr);
      g_variant_dict_insert(&dict, "name", "s", name.c_str());
      g_variant_dict_insert(&dict, "payload", "s", payload.c_str());
      webkit_web_view_call_async_javascript_function(g_shell->view,
                                                     "if (window.__zarvo) window.__zarvo.__dispatch(name, payload);",
                                                     -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr, nullptr,
                                                     nullptr);
    });
  }
};

// ---- bridge ---------------------------------------------------------------

std::string js_string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string out;
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    out = text;
    g_free(text);
  }
  if (value) g_object_unref(value);
  return out;
}

// The call's argument body: JSON, or unset when the page sent bytes. A body
// nested deeper than any request may be is refused before it is parsed (the
// message itself is one level around it).
Result<std::optional<Json>> js_args(JSCValue* message) {
  JSCValue* args = jsc_value_object_get_property(message, "args");
  Result<std::optional<Json>> out = std::optional<Json>(Json::object());
  if (args && (jsc_value_is_array_buffer(args) || jsc_value_is_typed_array(args))) {
    out = std::optional<Json>();
  } else if (args && !jsc_value_is_undefined(args)) {
    char* json = jsc_value_to_json(args, 0);
    std::string_view text = json ? json : "";
    if (json_text_nesting(text, kMaxRequestNesting) + 1 > kMaxRequestNesting) {
      out = Error{request_too_deep_text()};
    } else {
      Json parsed = json ? Json::parse(text, nullptr, false) : Json();
      out = std::optional<Json>(parsed.is_discarded() ? Json() : std::move(parsed));
    }
    g_free(json);
  }
  if (args) g_object_unref(args);
  return out;
}

// A reply as the page receives it: the value's compact text, or the error's.
// The text crosses to the page as one string (a large one is fetched, see
// send_written_reply), which the page's bridge reads (kBridgeScript): a value
// built here would be built whole in this process's script heap and then
// copied member by member into the page's, so a reply of megabytes (10,000
// saved sessions) would cost tens of megabytes in both.
struct WrittenReply {
  bool ok = true;
  std::string text;
};

// A value's text is written in ASCII: a text with any character past it
// (Chinese titles) would take two bytes per character in the script engine,
// in this process and again as it crosses to the page.
// A pre-written value (the session list) is escaped straight from its bytes,
// into one buffer of the escaped size.
WrittenReply written_reply(const Result<Json>& outcome) {
  if (!outcome.ok()) return {false, outcome.error()};
  if (is_prewritten_json(outcome.value())) {
    WrittenReply written;
    append_ascii_json_text(written.text, prewritten_json_text(outcome.value()));
    return written;
  }
  return {true, ascii_json_text(json_compact_text(outcome.value()))};
}

// A reply this large leaves its copies' pages in the allocator's free lists
// (the text here and on the worker, written in the main heap); they are
// handed back once it is sent.
void give_back_reply_pages(WrittenReply& written) {
  if (written.text.size() < kLargeReplyBytes) return;
  std::string().swap(written.text);
  malloc_trim(0);
}

// A reply this large is fetched by the page's bridge from the app's scheme:
// as a script value it would be copied whole some four times in this
// process (the script string, its serialized form, the message's encoding
// and its shared buffer) before it leaves, while the scheme hands the text
// itself over a few kilobytes at a time. The page gets the same text.
void send_written_reply(WebKitScriptMessageReply* reply, JSCContext* context, WrittenReply& written) {
  if (written.ok && written.text.size() >= kLargeReplyBytes && g_shell) {
    gchar* key = g_uuid_string_random();
    g_shell->fetched_replies.emplace(key, std::move(written.text));
    JSCValue* value = jsc_value_new_array(context, G_TYPE_STRING, key, G_TYPE_NONE);
    g_free(key);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    // The copies it was written from (here and on the worker) were freed.
    malloc_trim(0);
    return;
  }
  if (written.ok) {
    JSCValue* value = jsc_value_new_string(context, written.text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, written.text.c_str());
  }
}

// WebKit builds the values of the page's messages in one context of its own,
// which it drops after some ten seconds without a message and replaces with
// a new one. A reply value must be built in the context WebKit holds when it
// is sent: one built in a dropped context corrupts WebKit's heap as the reply
// goes out. A reply sent this soon after its message is built in the
// message's context, which WebKit still holds; a later one first asks the
// page for a value, whose context is the one WebKit holds then.
constexpr std::chrono::seconds kMessageContextKept{2};

// A page's call waiting for its answer: our references to the reply object
// and to the message's context. It is answered at most once, on the main
// loop, and its references are let go there, whichever thread drops it last.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::chrono::steady_clock::time_point arrived;
  bool answered = false;

  PendingReply(WebKitScriptMessageReply* message_reply, JSCContext* message_context)
      : reply(webkit_script_message_reply_ref(message_reply)),
        context(JSC_CONTEXT(g_object_ref(message_context))),
        arrived(std::chrono::steady_clock::now()) {}
  ~PendingReply() {
    auto release = [reply = reply, context = context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_loop_thread()) release();
    else post_to_main_loop(release);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

constexpr const char* kPageGoneText = "页面已关闭或重新载入，这个请求的结果没有送达";

struct LateReply {
  std::shared_ptr<PendingReply> pending;
  WrittenReply written;
};

void send_late_reply(GObject* object, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LateReply> late(static_cast<LateReply*>(data));
  GError* error = nullptr;
  JSCValue* probe = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (probe) {
    send_written_reply(late->pending->reply, jsc_value_get_context(probe), late->written);
    g_object_unref(probe);
    give_back_reply_pages(late->written);
  } else {
    webkit_script_message_reply_return_error_message(late->pending->reply, kPageGoneText);
  }
  if (error) g_error_free(error);
}

// The page's start comes first: the background work the setup hook handed
// over runs once the page's first call has been answered, or after this
// long when the page makes none.
constexpr guint kAfterFirstReplyLimitMs = 3000;

// On the main loop: starts the work held for the first reply, once.
void start_work_after_first_reply() {
  if (!g_shell || g_shell->first_reply_sent) return;
  g_shell->first_reply_sent = true;
  std::vector<std::function<void()>> work = std::move(g_shell->after_first_reply);
  g_shell->after_first_reply.clear();
  for (auto& job : work) job();
}

// On the main loop only.
void send_pending_reply(const std::shared_ptr<PendingReply>& pending, WrittenReply written) {
  if (pending->answered) return;
  pending->answered = true;
  if (!written.ok || std::chrono::steady_clock::now() - pending->arrived < kMessageContextKept) {
    send_written_reply(pending->reply, pending->context, written);
    give_back_reply_pages(written);
    return;
  }
  if (!g_shell || !g_shell->view || !is_own_page(g_shell->view)) {
    webkit_script_message_reply_return_error_message(pending->reply, kPageGoneText);
    return;
  }
  auto* late = new LateReply{pending, std::move(written)};
  webkit_web_view_call_async_javascript_function(g_shell->view, "return null;", -1, nullptr, nullptr, nullptr, nullptr,
                                                 send_late_reply, late);
}

// On the main loop only; once the reply is on its way, the work held for the
// first one may start.
void answer_pending_reply(const std::shared_ptr<PendingReply>& pending, WrittenReply written) {
  send_pending_reply(pending, std::move(written));
  start_work_after_first_reply();
}

// One page call, once the back end serves the page: a built-in operation of
// the window or a window command.
void run_page_call(const std::string& command, std::optional<Json> args, const std::shared_ptr<PendingReply>& pending) {
  if (is_builtin_operation_name(command)) {
    auto allowed = check_builtin_access(g_shell->context.access, "main", true, command);
    Result<Json> outcome =
        allowed.ok() ? run_builtin_operation(g_shell->app, GTK_WINDOW(g_shell->window), g_shell->context, command, args)
                     : Result<Json>(std::move(allowed).take_error());
    answer_pending_reply(pending, written_reply(outcome));
    return;
  }
  WindowCall call;
  call.command = command;
  call.args = std::move(args);
  // The reply may come from a runtime worker; WebKit is answered on the loop.
  // Its text is written where the command ended (and the value freed there),
  // so the loop only hands the text to the page.
  call.reply = WindowReply([pending](Result<Json> outcome) {
    post_to_main_loop(
        [pending, written = written_reply(outcome)]() mutable { answer_pending_reply(pending, std::move(written)); });
  });
  WindowReply own_reply = call.reply;
  if (!window_command_handler(g_shell->app, std::move(call))) own_reply.send(Error{command_not_found_text(command)});
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCContext* context = jsc_value_get_context(message);
  if (!g_shell->view || !is_own_page(g_shell->view)) {
    webkit_script_message_reply_return_error_message(reply, "the bridge answers only the application's own pages");
    return TRUE;
  }
  std::string command = js_string_property(message, "cmd");
  auto args = js_args(message);
  if (!args.ok()) {
    webkit_script_message_reply_return_error_message(reply, args.error().c_str());
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(reply, context);
  if (!g_shell->serving) {
    g_shell->held_calls.push_back([command = std::move(command), args = std::move(*args), pending]() mutable {
      run_page_call(command, std::move(args), pending);
    });
    return TRUE;
  }
  run_page_call(command, std::move(*args), pending);
  return TRUE;
}

// ---- navigation -------------------------------------------------------------

// A page that starts to load fetches nothing its predecessor was sent.
void drop_unfetched_replies(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED && g_shell) g_shell->fetched_replies.clear();
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  bool own =
      target.rfind(kAppOrigin, 0) == 0 || target.rfind("zarvo-asset://asset/", 0) == 0 || target == "about:blank";
  if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Web links belong in the user's browser, never inside the application window.
  if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
    if (auto opened = g_shell->services->open_with_system(target); !opened.ok())
      std::cerr << "shell.open_link_failed: " << opened.error() << std::endl;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The microphone for the application's own pages (the chat's voice input);
// every other request, and any request from another page, is denied.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  bool granted = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const char* uri = webkit_web_view_get_uri(view);
    granted = window_grants_media(uri ? uri : "", webkit_user_media_permission_is_for_audio_device(media),
                                  webkit_user_media_permission_is_for_video_device(media) ||
                                      webkit_user_media_permission_is_for_display_device(media));
  }
  if (granted) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

// ---- self-test ----------------------------------------------------------------

// Only a build with the window tests runs a page check: the check's script is
// the test's (tests/window/checks), handed in whole by the entry, and this
// runs it once the page has loaded and prints its answer as one
// "self-test {...}" line.
#ifdef ZARVO_WINDOW_SELF_TESTS

// One ping every 100 ms, at most 150, until the page has answered. Each ping
// is a timer on the task pool, so no task thread waits between them.
void self_test_ping(std::shared_ptr<std::atomic<bool>> done, int ping) {
  if (ping >= 150 || done->load()) return;
  emit_event("shell:self-test", Json{{"ping", ping}});
  run_after(std::chrono::milliseconds(100), [done, ping] { self_test_ping(done, ping + 1); });
}

void start_self_test() {
  auto done = g_shell->self_test_done;
  // Events come from a runtime worker, as back-end events do, until the page has one.
  spawn_task([done] { self_test_ping(done, 0); });
  const std::string& script = g_shell->options.self_test_script;
  webkit_web_view_call_async_javascript_function(
      g_shell->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
        std::string line = "self-test ";
        if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          line += text;
          g_free(text);
        } else {
          line += Json{{"error", error ? error->message : "no result"}}.dump();
        }
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        g_shell->self_test_done->store(true);
        std::cout << line << std::endl;
      },
      nullptr);
}

// The check starts once the page has loaded and the back end serves it.
void start_self_test_when_due() {
  if (!g_shell->options.self_test || g_shell->self_test_started) return;
  if (!g_shell->page_loaded || !g_shell->serving) return;
  g_shell->self_test_started = true;
  start_self_test();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || !is_own_page(view)) return;
  g_shell->page_loaded = true;
  start_self_test_when_due();
}

#endif  // ZARVO_WINDOW_SELF_TESTS

// ---- window -----------------------------------------------------------------

// The window manager is handed the icon in a few sizes up to 128 pixels,
// decoded at that size: the 800-pixel picture whole becomes a window property
// of megabytes, sent to the display as the window appears.
constexpr int kWindowIconSizes[] = {128, 64, 32, 16};

// Off the main loop: the picture's bytes and gdk-pixbuf's decoding are the
// thread's own.
WindowIcons decode_window_icons(const FrontEndAssetTable& assets) {
  WindowIcons icons;
  auto png = lookup_asset(assets, "/branding/logo.png");
  if (!png) return icons;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, kWindowIconSizes[0], kWindowIconSizes[0]);
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
      for (int size : kWindowIconSizes) {
        GdkPixbuf* sized = size == kWindowIconSizes[0] ? GDK_PIXBUF(g_object_ref(icon))
                                                       : gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_BILINEAR);
        if (sized) icons.pixbufs = g_list_append(icons.pixbufs, sized);
      }
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icons;
}

void set_window_icons(GtkWindow* window, const WindowIcons& icons) {
  if (!icons.pixbufs) return;
  gtk_window_set_icon_list(window, icons.pixbufs);
  gtk_window_set_default_icon_list(icons.pixbufs);
}

WebKitWebView* build_web_view(const WindowSettings& settings) {
  WebKitWebContext* web_context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(web_context, kAppScheme, serve_app_scheme, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(web_context, kAssetScheme, serve_asset_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const char* scheme : {kAppScheme, kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "zarvo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::zarvo", G_CALLBACK(on_script_message), nullptr);
  WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  g_object_unref(web_context);
  g_object_unref(content);
  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  if (rendering_is_software_only("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE")))
    webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(web_settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  webkit_settings_set_enable_media_stream(web_settings, TRUE);
  GdkRGBA background{settings.background_rgba[0] / 255.0, settings.background_rgba[1] / 255.0,
                     settings.background_rgba[2] / 255.0, settings.background_rgba[3] / 255.0};
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(drop_unfetched_replies), nullptr);
#ifdef ZARVO_WINDOW_SELF_TESTS
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
#endif
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  return view;
}

GtkWidget* build_main_window(const WindowSettings& settings, WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, settings.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  // The minimum belongs to the page's area: a hint on the whole window would
  // count the title bar and the frame against it.
  gtk_widget_set_size_request(GTK_WIDGET(view), settings.min_width, settings.min_height);
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations);
  GdkRGBA background{settings.background_rgba[0] / 255.0, settings.background_rgba[1] / 255.0,
                     settings.background_rgba[2] / 255.0, settings.background_rgba[3] / 255.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_override_background_color(window, GTK_STATE_FLAG_NORMAL, &background);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     // Replies and events that arrive after this find no page and are dropped.
                     if (g_shell) {
                       g_shell->window = nullptr;
                       g_shell->view = nullptr;
                     }
                     gtk_main_quit();
                   }),
                   nullptr);
  return window;
}

// The window's own header bar (its title and window buttons) in place of the
// window manager's title bar; it still moves and closes the window.
Status use_own_title_bar(GtkWindow* window) {
  if (!gtk_window_get_decorated(window)) return ok_status();
  if (gtk_widget_get_realized(GTK_WIDGET(window))) return Error{"the window is already shown"};
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), gtk_window_get_title(window));
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_window_set_titlebar(window, header);
  return ok_status();
}

// Set before any text field exists, so every field's input context follows it.
void use_simple_input_unless_configured() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gchar* configured = nullptr;
  g_object_get(settings, "gtk-im-module", &configured, nullptr);
  const char* module = window_input_module(std::getenv("GTK_IM_MODULE"), std::getenv("XMODIFIERS"), configured);
  g_free(configured);
  if (module) g_object_set(settings, "gtk-im-module", module, nullptr);
}

// On the main loop, once the back end's state is built: the window's
// services and event sink, the setup hook, the page's calls held meanwhile
// in their order, then the window is shown.
void start_serving(AppState& state) {
  if (!g_shell || !g_shell->window) return;  // closed before the state was built
  Shell* shell = g_shell;
  shell->state = &state;
  shell->app = ShellApp{&state, shell->services.get()};
  shell->services->set_window(GTK_WINDOW(shell->window));
  install_desktop_services(shell->services->desktop_services());
  set_event_sink(std::make_shared<WindowEventSink>());
  if (shell->options.setup_hook) {
    SetupMainWindow main_window{
        .use_own_title_bar = [window = GTK_WINDOW(shell->window)] { return use_own_title_bar(window); },
        .after_first_reply =
            [](std::function<void()> work) {
              if (g_shell && !g_shell->first_reply_sent) g_shell->after_first_reply.push_back(std::move(work));
              else work();
            },
    };
    shell->options.setup_hook(state, &main_window);
  }
  shell->serving = true;
  std::vector<std::function<void()>> held = std::move(shell->held_calls);
  shell->held_calls.clear();
  for (auto& call : held) call();
  g_timeout_add(
      kAfterFirstReplyLimitMs,
      +[](gpointer) -> gboolean {
        start_work_after_first_reply();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  if (!shell->window) return;
  if (shell->icons.valid()) set_window_icons(GTK_WINDOW(shell->window), shell->icons.get());
  gtk_widget_show_all(shell->window);
#ifdef ZARVO_WINDOW_SELF_TESTS
  // The page checks run in the smallest window a person can make.
  if (shell->options.self_test) gtk_window_resize(GTK_WINDOW(shell->window), 1, 1);
  start_self_test_when_due();
#endif
}

}  // namespace

int run_window_shell(const AppStateWait& wait_for_state, ShellContext context, const WindowShellOptions& options) {
  // The program set the locale before the state's thread started; GTK
  // setting it again now would race with that thread.
  gtk_disable_setlocale();
  claim_main_loop_thread();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "failed to build desktop app: cannot open a display (use --headless without one)" << std::endl;
    return 101;
  }
  use_simple_input_unless_configured();
  auto shell = std::make_unique<Shell>();
  shell->context = std::move(context);
  shell->options = options;
  // The icon is decoded while the window and its page are made, not on the
  // main loop before it starts serving the page's processes.
  shell->icons =
      std::async(std::launch::async, [&assets = shell->context.front_end] { return decode_window_icons(assets); });
  shell->scope = scope_folders_from_environment();
  shell->services = std::make_unique<WindowServices>(shell->context.config.product_name);

  const WindowSettings& settings = shell->context.config.windows.front();
  shell->view = build_web_view(settings);
  shell->window = build_main_window(settings, shell->view);
  g_shell = shell.get();
  // The page loads (WebKit starts its processes, the main loop serves the
  // page's files) while the back end builds its state; the page's calls
  // wait until the state is built and the setup hook has run.
  webkit_web_view_load_uri(shell->view, (std::string(kAppOrigin) + settings.url).c_str());

  // A polite termination closes the window like the user would.
  auto close_window = [](gpointer) -> gboolean {
    if (g_shell && g_shell->window) gtk_window_close(GTK_WINDOW(g_shell->window));
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, close_window, nullptr);
  g_unix_signal_add(SIGINT, close_window, nullptr);

  std::thread state_wait([&wait_for_state] {
    AppState& state = wait_for_state();
    post_to_main_loop([&state] { start_serving(state); });
  });
  gtk_main();
  // A window closed before the state was built still ends after it.
  state_wait.join();
  wait_for_saves_with_notice(options, settings.title);

  set_event_sink(nullptr);
  // Without a running loop the window's services could never answer.
  install_desktop_services(DesktopServices{});
  g_shell = nullptr;
  shell.release();  // widgets are gone; the rest lives until the process ends
  return 0;
}

}  // namespace zarvo
