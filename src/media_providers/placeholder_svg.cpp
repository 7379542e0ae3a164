// The placeholder cover picture, written line for line.
#include "media_providers/placeholder_svg.h"

#include <system_error>

#include "core/atomic_file.h"
#include "helpers/text_paths.h"

namespace zarvo {

std::string placeholder_cover_svg_text(std::string_view title, std::string_view subtitle, std::string_view accent) {
  const std::string a(accent);
  const std::string font = "font-family=\"Helvetica, Arial, sans-serif\"";
  std::string svg;
  svg +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1365\" viewBox=\"0 0 1024 1365\" fill=\"none\">\n";
  svg += "  <defs>\n";
  svg += "    <linearGradient id=\"bg\" x1=\"0\" y1=\"0\" x2=\"1024\" y2=\"1365\" gradientUnits=\"userSpaceOnUse\">\n";
  svg += "      <stop stop-color=\"#F9F6EF\"/>\n";
  svg += "      <stop offset=\"1\" stop-color=\"" + a + "\"/>\n";
  svg += "    </linearGradient>\n";
  svg += "  </defs>\n";
  svg += "  <rect width=\"1024\" height=\"1365\" fill=\"url(#bg)\"/>\n";
  svg += "  <rect x=\"72\" y=\"72\" width=\"880\" height=\"1221\" rx=\"44\" fill=\"white\" fill-opacity=\"0.74\"/>\n";
  svg +=
      "  <rect x=\"128\" y=\"128\" width=\"768\" height=\"16\" rx=\"8\" fill=\"" + a + "\" fill-opacity=\"0.45\"/>\n";
  svg += "  <text x=\"128\" y=\"300\" fill=\"#191919\" " + font + " font-size=\"84\" font-weight=\"700\">\n";
  svg += "    <tspan x=\"128\" dy=\"0\">" + escape_html(title) + "</tspan>\n";
  svg += "  </text>\n";
  svg += "  <text x=\"128\" y=\"420\" fill=\"#565656\" " + font + " font-size=\"34\" font-weight=\"400\">\n";
  svg += "    <tspan x=\"128\" dy=\"0\">" + escape_html(subtitle) + "</tspan>\n";
  svg += "  </text>\n";
  svg +=
      "  <rect x=\"128\" y=\"1040\" width=\"260\" height=\"88\" rx=\"24\" fill=\"" + a + "\" fill-opacity=\"0.18\"/>\n";
  svg += "  <text x=\"164\" y=\"1097\" fill=\"#191919\" " + font +
         " font-size=\"30\" font-weight=\"600\">App Placeholder</text>\n";
  svg += "</svg>";
  return svg;
}

Status render_placeholder_cover_svg(const std::filesystem::path& target, std::string_view title,
                                    std::string_view subtitle, std::string_view accent) {
  if (target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return make_error(ec.message());
  }
  return write_file_atomic(target, placeholder_cover_svg_text(title, subtitle, accent));
}

}  // namespace zarvo
