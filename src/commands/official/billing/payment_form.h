// Opening the payment form of a page-pay order with the system's handler:
// a link (only "http://" or "https://", written in small letters) as a link,
// anything else as an HTML page written to a private file first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

inline constexpr const char* kPaymentFormEmpty = "payment_form 不能为空";

// "<data folder>/tmp/payment-forms" (0700) holds the pages; each page is a
// new file of its own (created exclusive, 0600) and is never replaced.
std::filesystem::path payment_forms_dir(const std::filesystem::path& data_dir);

// "external-url" or "external-html", or the opener's or file system's text.
Result<std::string> open_payment_form(std::string_view form, const std::filesystem::path& data_dir);

}  // namespace zarvo
