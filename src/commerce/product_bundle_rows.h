// The rows under a set of products (a brand's, or one product), read with
// one query per table for all of them: each row is put under its product as
// the table hands it over, and each product's rows are then put in the
// bundle's order (declared once, in the source beside this). They become the
// bundles' records, or the bundles' text written straight from the rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commerce/commerce_records.h"
#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

// The products a read covers: those of the brand `id`, or the product `id`.
struct BundleProducts {
  enum class Of { brand, product };
  Of of = Of::brand;
  std::string_view id;
};

// The bundles of the products, in the brand's product order (updated first,
// then by name). Call inside a read transaction, so every table is read from
// the same rows.
Result<std::vector<BrandWorkspaceProductBundle>> read_product_bundles(SqliteConnection& db, BundleProducts which);

// Appends the compact text of the same bundles' array to `out`, as their
// value form writes it, byte for byte, and the same bytes to each of
// `copies`, each product's as soon as it is written (while it is still in
// the cache); false, with nothing appended, when a bundle needs its tree to
// be written (an owner id that is the writer's member-order key).
Result<bool> append_product_bundles_text(SqliteConnection& db, BundleProducts which, std::vector<std::uint8_t>& out,
                                         std::span<std::vector<std::uint8_t>* const> copies = {});

}  // namespace zarvo
