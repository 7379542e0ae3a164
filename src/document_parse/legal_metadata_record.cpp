// Reader and writer of LegalMetadata.
#include "document_parse/legal_metadata_record.h"

namespace zarvo {

template struct Codec<LegalMetadata>;

Result<LegalMetadata> read_legal_metadata(std::string_view text) { return read_record_text<LegalMetadata>(text); }

std::string write_legal_metadata(const LegalMetadata& metadata) {
  std::string out;
  Codec<LegalMetadata>::write_compact(out, metadata);
  return out;
}

}  // namespace zarvo
