// The client of the WeChat official account platform: an access token for an
// account's AppID and app secret, a cover image uploaded as image material,
// a draft article, and the choice of a draft's cover from a create-draft
// payload. The platform's address is fixed; only a test points it at
// 127.0.0.1 (ZARVO_WECHAT_API_BASE_URL, read once). Secrets and tokens are
// registered with the log redaction before any request carries them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "file_refs/opened_files.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kWechatApiDefaultBase = "https://api.weixin.qq.com";
inline constexpr uint64_t kWechatRequestSeconds = 30;
inline constexpr uint64_t kWechatUploadSeconds = 60;
inline constexpr uint64_t kWechatUploadMaxBytes = uint64_t{10} << 20;

// The platform's address: ZARVO_WECHAT_API_BASE_URL when it is https, or
// http to 127.0.0.1 or [::1]; else the fixed host.
std::string wechat_api_base();
// Whether a base address may stand for the platform (the rule above).
bool acceptable_wechat_api_base(std::string_view base);

// "<prefix> <errcode as JSON text>: <errmsg, or "unknown error">".
std::string wechat_error_text(std::string_view prefix, const Json& reply);

Result<std::string> fetch_wechat_access_token(const std::string& app_id, const std::string& secret);
std::optional<std::string> try_wechat_access_token(const std::string& app_id, const std::string& secret);

// The opened file (at most 10 MiB), read through its descriptor, posted as
// the form field "media"; its media id.
Result<std::string> upload_wechat_image_material(const std::string& token, const OpenedFile& image);

// "<article>", the title as "<h1>", one "<p>" per non-blank trimmed line,
// "</article>", every text escaped.
std::string wechat_article_html(std::string_view title, std::string_view content);
// The draft request body of one article by "Torvane".
Json wechat_draft_body(const std::string& title, const std::string& content, const std::string& digest,
                       const std::string& thumb_media_id);
Result<std::string> add_wechat_draft(const std::string& token, const std::string& title, const std::string& content,
                                     const std::string& digest, const std::string& thumb_media_id);
// None at once without a thumb media id; none when the draft is refused.
std::optional<std::string> try_add_wechat_draft(const std::optional<std::string>& thumb_media_id,
                                                const std::string& title, const std::string& content,
                                                const std::string& digest, const std::string& token);

// "cover", "coverUrl", "thumbUrl", "imageSource" of the payload, then of its
// "metadata", then the first of the metadata's "images" alone.
std::optional<std::string> pick_cover_image_source(const Json& payload);

}  // namespace zarvo
