// Knowledge-base operations of the resource tool while knowledge search is
// not built: each says so.
#include "knowledge/knowledge_tool_entries.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {
Result<Json> not_available() { return make_error("knowledge search not available"); }
}  // namespace

bool is_knowledge_word(std::string_view text) { return text.size() == 9 && text_ascii_lower(text) == "knowledge"; }

Result<Json> knowledge_glob(AppState&, const std::optional<std::string>&, const Json&) { return not_available(); }
Result<Json> knowledge_read(AppState&, const std::optional<std::string>&, const Json&) { return not_available(); }
Result<Json> knowledge_search(AppState&, const std::optional<std::string>&, const Json&) { return not_available(); }
Result<Json> knowledge_attach(AppState&, const std::optional<std::string>&, const Json&) { return not_available(); }

}  // namespace zarvo
