// The record lists of the library: spaces, subjects and their categories,
// advisors and their videos, chat rooms and their messages, official-account
// bindings.
// Their readers, writers and nesting walks are compiled here, apart from the
// store's own.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

template struct Codec<std::vector<SpaceRecord>>;
template struct Codec<std::vector<SubjectRecord>>;
template struct Codec<std::vector<SubjectCategory>>;
template struct Codec<std::vector<AdvisorRecord>>;
template struct Codec<std::vector<AdvisorVideoRecord>>;
template struct Codec<std::vector<ChatRoomRecord>>;
template struct Codec<std::vector<ChatRoomMessageRecord>>;
template struct Codec<std::vector<WechatOfficialBindingRecord>>;

template size_t deepest_json_member(const std::vector<SpaceRecord>&);
template size_t deepest_json_member(const std::vector<SubjectRecord>&);
template size_t deepest_json_member(const std::vector<SubjectCategory>&);
template size_t deepest_json_member(const std::vector<AdvisorRecord>&);
template size_t deepest_json_member(const std::vector<AdvisorVideoRecord>&);
template size_t deepest_json_member(const std::vector<ChatRoomRecord>&);
template size_t deepest_json_member(const std::vector<ChatRoomMessageRecord>&);
template size_t deepest_json_member(const std::vector<WechatOfficialBindingRecord>&);

}  // namespace zarvo
