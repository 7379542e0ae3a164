// LegalMetadata: what kind of legal or business document a file is taken to
// be, where it comes from and when it applies. It travels inside a canonical
// document's JSON as "legalMetadata".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace zarvo {

struct LegalMetadata {
  std::optional<std::string> jurisdiction;
  std::optional<std::string> authority;
  std::optional<int64_t> authority_level;
  std::optional<std::string> effective_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> document_type;
  bool is_superseded = false;

  bool operator==(const LegalMetadata&) const = default;

  static constexpr std::string_view record_name = "LegalMetadata";
  template <class Self = LegalMetadata>
  static constexpr auto record_fields() {
    return std::tuple{
        field("jurisdiction", &Self::jurisdiction),
        field("authority", &Self::authority),
        field("authorityLevel", &Self::authority_level),
        field("effectiveDate", &Self::effective_date),
        field("expiryDate", &Self::expiry_date),
        field("documentType", &Self::document_type),
        field("isSuperseded", &Self::is_superseded, kDefault),
    };
  }
};

extern template struct Codec<LegalMetadata>;

// The record from its JSON text (object or seven-element array).
Result<LegalMetadata> read_legal_metadata(std::string_view text);
// Compact JSON, all seven keys in declared order, absent facts as null.
std::string write_legal_metadata(const LegalMetadata& metadata);

}  // namespace zarvo
