// The readers and writers of the record kinds in wechat_binding_record.h, compiled once here.
#include "records/wechat_binding_record.h"

namespace zarvo {

template struct Codec<WechatOfficialBindingRecord>;

}  // namespace zarvo
