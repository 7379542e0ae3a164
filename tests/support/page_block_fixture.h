// A Markdown block of a package as rich-post tests write them by hand.
#pragma once

#include <string>

#include "manuscripts/richpost_pages/page_blocks.h"

namespace zarvo::testing {

inline PageBlock page_block(std::string id, std::string type, std::string text) {
  PageBlock b;
  b.id = std::move(id);
  b.type = std::move(type);
  b.text = std::move(text);
  return b;
}

}  // namespace zarvo::testing
