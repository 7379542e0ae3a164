// The readers and writers of the record kinds in wechat_binding_record.h, compiled once here.
#include "commands/wechat_official/wechat_binding_record.h"

namespace zarvo {

template struct Codec<WechatOfficialBindingRecord>;

}  // namespace zarvo
