// PDF files and images. The vision model and page rendering are not built
// yet: these files give no sections, as a file without readable text does.
#include "document_parse/visual_document_parse.h"

namespace zarvo {

Result<DocumentParseOutput> parse_pdf_visual(const std::string&, const std::string&, const std::filesystem::path&,
                                             const VisualIndexSettings&) {
  return DocumentParseOutput{};
}

Result<DocumentParseOutput> parse_image_visual(const std::string&, const std::string&, const std::filesystem::path&,
                                               const std::string&, const VisualIndexSettings&) {
  return DocumentParseOutput{};
}

}  // namespace zarvo
