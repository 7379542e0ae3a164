// libcurl, opened by name the first time the process calls it instead of
// linked into the program. Linked, libcurl and the two dozen libraries it
// needs (TLS, HTTP/2, SSH, LDAP, Kerberos and theirs) would load at every
// start, most of which makes no exchange in process, and would sit in the
// lookup scope of every library the window opens, so that each of WebKit's
// symbols is first looked for in all of them.
//
// The program defines the libcurl functions its code calls, under their own
// names (the code and curl's headers stay as they are); each hands its call
// to libcurl's function of that name. A call made while libcurl cannot be
// opened fails as libcurl fails when it cannot start: no handle, or
// CURLE_FAILED_INIT, whose text names what is missing.
#include <curl/curl.h>

#include <cstdarg>
#include <string>

#include "core/result.h"
#include "helpers/named_library.h"

namespace zarvo {

namespace {

constexpr const char* kLibcurl = "libcurl.so.4";

struct CurlFunctions {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_escape) easy_escape;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_mime_init) mime_init;
  decltype(&::curl_mime_free) mime_free;
  decltype(&::curl_mime_addpart) mime_addpart;
  decltype(&::curl_mime_name) mime_name;
  decltype(&::curl_mime_filename) mime_filename;
  decltype(&::curl_mime_type) mime_type;
  decltype(&::curl_mime_data) mime_data;
  decltype(&::curl_mime_data_cb) mime_data_cb;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_dup) url_dup;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_strerror) url_strerror;
};

Result<CurlFunctions> open_libcurl() {
  NamedLibrary library(kLibcurl, "网络库");
  CurlFunctions f{};
  library.bind(f.global_init, "curl_global_init");
  library.bind(f.free, "curl_free");
  library.bind(f.slist_append, "curl_slist_append");
  library.bind(f.slist_free_all, "curl_slist_free_all");
  library.bind(f.easy_init, "curl_easy_init");
  library.bind(f.easy_setopt, "curl_easy_setopt");
  library.bind(f.easy_perform, "curl_easy_perform");
  library.bind(f.easy_cleanup, "curl_easy_cleanup");
  library.bind(f.easy_getinfo, "curl_easy_getinfo");
  library.bind(f.easy_strerror, "curl_easy_strerror");
  library.bind(f.easy_escape, "curl_easy_escape");
  library.bind(f.multi_init, "curl_multi_init");
  library.bind(f.multi_add_handle, "curl_multi_add_handle");
  library.bind(f.multi_remove_handle, "curl_multi_remove_handle");
  library.bind(f.multi_perform, "curl_multi_perform");
  library.bind(f.multi_poll, "curl_multi_poll");
  library.bind(f.multi_info_read, "curl_multi_info_read");
  library.bind(f.multi_cleanup, "curl_multi_cleanup");
  library.bind(f.share_init, "curl_share_init");
  library.bind(f.share_setopt, "curl_share_setopt");
  library.bind(f.share_cleanup, "curl_share_cleanup");
  library.bind(f.mime_init, "curl_mime_init");
  library.bind(f.mime_free, "curl_mime_free");
  library.bind(f.mime_addpart, "curl_mime_addpart");
  library.bind(f.mime_name, "curl_mime_name");
  library.bind(f.mime_filename, "curl_mime_filename");
  library.bind(f.mime_type, "curl_mime_type");
  library.bind(f.mime_data, "curl_mime_data");
  library.bind(f.mime_data_cb, "curl_mime_data_cb");
  library.bind(f.url, "curl_url");
  library.bind(f.url_cleanup, "curl_url_cleanup");
  library.bind(f.url_dup, "curl_url_dup");
  library.bind(f.url_get, "curl_url_get");
  library.bind(f.url_set, "curl_url_set");
  library.bind(f.url_strerror, "curl_url_strerror");
  if (!library.failure().empty()) return Error{library.failure()};
  return f;
}

// Opened once for the rest of the process.
const Result<CurlFunctions>& curl_functions() {
  static const Result<CurlFunctions> functions = open_libcurl();
  return functions;
}

// The functions, or null when libcurl could not be opened.
const CurlFunctions* libcurl() {
  const Result<CurlFunctions>& functions = curl_functions();
  return functions.ok() ? &functions.value() : nullptr;
}

}  // namespace

}  // namespace zarvo

using zarvo::libcurl;

// The declarations are curl's (C linkage, default visibility). The variadic
// ones are named in parentheses: curl's headers may define macros of these
// names that check the argument's type.

CURLcode curl_global_init(long flags) {
  auto* f = libcurl();
  return f ? f->global_init(flags) : CURLE_FAILED_INIT;
}

void curl_free(void* p) {
  if (auto* f = libcurl(); f && p) f->free(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
  auto* f = libcurl();
  return f ? f->slist_append(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  if (auto* f = libcurl(); f && list) f->slist_free_all(list);
}

CURL* curl_easy_init(void) {
  auto* f = libcurl();
  return f ? f->easy_init() : nullptr;
}

// The one value after the option is of the type its number's range names,
// as libcurl reads it.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  auto* f = libcurl();
  if (!f) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) code = f->easy_setopt(curl, option, va_arg(ap, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT) code = f->easy_setopt(curl, option, va_arg(ap, void*));
  else if (option < CURLOPTTYPE_OFF_T) code = f->easy_setopt(curl, option, va_arg(ap, void (*)()));
  else if (option < CURLOPTTYPE_BLOB) code = f->easy_setopt(curl, option, va_arg(ap, curl_off_t));
  else code = f->easy_setopt(curl, option, va_arg(ap, void*));
  va_end(ap);
  return code;
}

CURLcode curl_easy_perform(CURL* curl) {
  auto* f = libcurl();
  return f ? f->easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  if (auto* f = libcurl()) f->easy_cleanup(curl);
}

// Every piece of information is written through the one pointer that follows.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  auto* f = libcurl();
  if (!f) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode code = f->easy_getinfo(curl, info, va_arg(ap, void*));
  va_end(ap);
  return code;
}

const char* curl_easy_strerror(CURLcode code) {
  const zarvo::Result<zarvo::CurlFunctions>& functions = zarvo::curl_functions();
  return functions.ok() ? functions.value().easy_strerror(code) : functions.error().c_str();
}

char* curl_easy_escape(CURL* handle, const char* string, int length) {
  auto* f = libcurl();
  return f ? f->easy_escape(handle, string, length) : nullptr;
}

CURLM* curl_multi_init(void) {
  auto* f = libcurl();
  return f ? f->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  auto* f = libcurl();
  return f ? f->multi_add_handle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  auto* f = libcurl();
  return f ? f->multi_remove_handle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  auto* f = libcurl();
  return f ? f->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms,
                          int* ret) {
  auto* f = libcurl();
  return f ? f->multi_poll(multi, extra_fds, extra_nfds, timeout_ms, ret) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* msgs_in_queue) {
  auto* f = libcurl();
  return f ? f->multi_info_read(multi, msgs_in_queue) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  auto* f = libcurl();
  return f ? f->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLSH* curl_share_init(void) {
  auto* f = libcurl();
  return f ? f->share_init() : nullptr;
}

// What is shared is an int (curl_lock_data), the lock functions are
// functions, the user data a pointer.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
  auto* f = libcurl();
  if (!f) return CURLSHE_NOT_BUILT_IN;
  va_list ap;
  va_start(ap, option);
  CURLSHcode code;
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) code = f->share_setopt(share, option, va_arg(ap, int));
  else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC)
    code = f->share_setopt(share, option, va_arg(ap, void (*)()));
  else code = f->share_setopt(share, option, va_arg(ap, void*));
  va_end(ap);
  return code;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  auto* f = libcurl();
  return f ? f->share_cleanup(share) : CURLSHE_INVALID;
}

curl_mime* curl_mime_init(CURL* easy) {
  auto* f = libcurl();
  return f ? f->mime_init(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime) {
  if (auto* f = libcurl()) f->mime_free(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
  auto* f = libcurl();
  return f ? f->mime_addpart(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name) {
  auto* f = libcurl();
  return f ? f->mime_name(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* part, const char* filename) {
  auto* f = libcurl();
  return f ? f->mime_filename(part, filename) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* mimetype) {
  auto* f = libcurl();
  return f ? f->mime_type(part, mimetype) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t datasize) {
  auto* f = libcurl();
  return f ? f->mime_data(part, data, datasize) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data_cb(curl_mimepart* part, curl_off_t datasize, curl_read_callback readfunc,
                           curl_seek_callback seekfunc, curl_free_callback freefunc, void* arg) {
  auto* f = libcurl();
  return f ? f->mime_data_cb(part, datasize, readfunc, seekfunc, freefunc, arg) : CURLE_FAILED_INIT;
}

CURLU* curl_url(void) {
  auto* f = libcurl();
  return f ? f->url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  if (auto* f = libcurl()) f->url_cleanup(handle);
}

CURLU* curl_url_dup(CURLU* in) {
  auto* f = libcurl();
  return f ? f->url_dup(in) : nullptr;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  auto* f = libcurl();
  return f ? f->url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  auto* f = libcurl();
  return f ? f->url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

const char* curl_url_strerror(CURLUcode code) {
  const zarvo::Result<zarvo::CurlFunctions>& functions = zarvo::curl_functions();
  return functions.ok() ? functions.value().url_strerror(code) : functions.error().c_str();
}
