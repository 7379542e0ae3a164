// The readers and writers of the record kinds in media_asset_records.h, compiled once here.
#include "records/media_asset_records.h"

namespace zarvo {

template struct Codec<MediaAssetRecord>;
template struct Codec<CoverAssetRecord>;

}  // namespace zarvo
