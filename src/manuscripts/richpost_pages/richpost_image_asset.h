// The cover or one image of a manuscript package as the pages of a rich post
// show it: the media asset's id, its label, the URL it is shown under and
// whether it is the cover ("cover") or an image ("image").
#pragma once

#include <string>

namespace zarvo {

struct PackageImageAsset {
  std::string id;
  std::string label;
  std::string url;
  std::string kind;
};

}  // namespace zarvo
