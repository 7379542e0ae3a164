// Turning a downloaded page into text a model can read: HTML detection,
// tag stripping, the few entities the fetch knows, white-space
// normalisation, the page title, and a cut with a visible marker. Pure
// functions of their arguments; none can fail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// Scripts, styles, noscript and svg blocks dropped, block tags turned into
// line feeds and every other tag into a space, then entities decoded and
// white space normalised.
std::string strip_html_to_text(std::string_view html);

// &nbsp; &lt; &gt; &quot; &#39; &apos; and, last, &amp; decoded; every other
// entity stays as written.
std::string decode_html_entities(std::string_view text);

// Line breaks made "\n", runs of spaces and tabs made one space, three or
// more line feeds made two, each line and the whole text trimmed.
std::string normalize_plain_text(std::string_view text);

// The text of the first <title> element, decoded and normalised; none when
// there is none or it is empty.
std::optional<std::string> extract_html_title(std::string_view html);

// True when the content type names HTML or the body starts as an HTML
// document does.
bool looks_like_html(std::string_view content_type, std::string_view body);

// `text` cut to `max_chars` characters followed by "\n\n[truncated]" when it
// was longer; otherwise unchanged.
std::string truncate_text_with_marker(std::string_view text, size_t max_chars);

}  // namespace zarvo
