#include "tools/app_cli/knowledge_namespace.h"

#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "records/knowledge_records.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

std::string snippet(std::string_view text) {
  return std::string(text_char_prefix(trim_text(replace_all(text, "\n", " ")), 220));
}

bool holds(std::string_view query, std::initializer_list<std::string_view> parts) {
  return unicode_lower(join_texts(std::vector<std::string>(parts.begin(), parts.end()), "\n")).find(query) !=
         std::string::npos;
}

}  // namespace

Result<Json> search_knowledge_store(const AppState& state, const std::string& query, int64_t limit) {
  return with_store(state, [&](const AppStore& store) {
    Json results = Json::array();
    auto full = [&] { return static_cast<int64_t>(results.size()) >= limit; };
    for (const KnowledgeNoteRecord& note : store_list<KnowledgeNoteRecord>(store)) {
      if (full()) break;
      if (!holds(query, {note.title, note.content, note.transcript.value_or("")})) continue;
      results.push_back(Json{{"id", note.id},
                             {"kind", "note"},
                             {"snippet", snippet(note.content)},
                             {"sourceUrl", note.source_url ? Json(*note.source_url) : Json(nullptr)},
                             {"title", note.title}});
    }
    for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store)) {
      if (full()) break;
      if (!holds(query,
                 {video.title, video.description, video.summary.value_or(""), video.subtitle_content.value_or("")}))
        continue;
      results.push_back(Json{{"id", video.id},
                             {"kind", "youtube"},
                             {"snippet", snippet(video.summary ? *video.summary : video.description)},
                             {"title", video.title},
                             {"videoUrl", video.video_url}});
    }
    return Json{{"results", std::move(results)}, {"success", true}};
  });
}

Result<Json> app_cli_knowledge_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                      const Json& payload) {
  if (words.empty()) return app_cli_help("knowledge");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const Json options = options_object(parsed);
  const std::string& verb = words[0];
  if (verb == "list") {
    ZARVO_TRY_ASSIGN(Json notes, invoke_workflow_channel(ctx, "knowledge:list", Json::object()));
    ZARVO_TRY_ASSIGN(Json youtube, invoke_workflow_channel(ctx, "knowledge:list-youtube", Json::object()));
    ZARVO_TRY_ASSIGN(Json documents, invoke_workflow_channel(ctx, "knowledge:docs:list", Json::object()));
    return Json{{"documentSources", std::move(documents)},
                {"notes", std::move(notes)},
                {"youtube", std::move(youtube)}};
  }
  if (verb == "search") {
    ZARVO_TRY_ASSIGN(Json listed, invoke_workflow_channel(ctx, "knowledge:list", Json::object()));
    (void)listed;
    std::optional<std::string> query = first_scalar_field_as_text(options, {"query", "q"});
    if (!query)
      if (payload.is_object())
        if (auto it = payload.find("query");
            it != payload.end() && it->is_string() && !is_blank(it->get<std::string>()))
          query = trim_text(it->get<std::string>());
    if (!query) query = join_texts(parsed.positional, " ");
    return search_knowledge_store(ctx.state, unicode_lower(*query), command_limit(options, payload, 8, 20));
  }
  return Error{"unsupported knowledge action: " + verb};
}

}  // namespace zarvo
