// Wander material cards and their exploration guides.
#include "commands/chat_sessions_wander/wander_material_cards.h"

#include "agent_host/wander_texts.h"
#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "knowledge/source_shown_name.h"

namespace zarvo {

namespace {

constexpr const char* kArticleHint =
    "先列出素材目录，再优先读取 meta.json。随后根据目录和 meta 中出现的字段，自主寻找 content / body / article / html / "
    "markdown 等正文文件；不要预设固定文件名。";
constexpr const char* kVideoNoteHint =
    "先列出素材目录，再优先读取 meta.json。随后根据目录和 meta 中出现的字段，自主寻找 transcript / subtitle / content / "
    "description / video 等相关文件；不要预设固定后缀。";
constexpr const char* kYoutubeHint =
    "先列出素材目录，再优先读取 meta.json。随后根据目录和 meta 中出现的字段，自主寻找 subtitle / transcript / captions / "
    "description 等相关文件；不要预设固定后缀。";
constexpr const char* kDocumentHint =
    "先列出文档源目录，再优先从样例文件入手。如果样例文件不存在或信息不足，再按目录结构自行选择最相关的正文文件继续读取。";

Json ordered_item(Json item) { return item; }

}  // namespace

Json material_exploration_prompt(const KnowledgeNoteRecord& note) {
  bool video = note.video.has_value() || note.video_url.has_value();
  std::optional<std::string> link = note.source_link ? note.source_link : note.source_url;
  std::string source_type = note.capture_kind.value_or("note");
  ExplorationSourceInput ref;
  ref.kind = "redbook-note";
  ref.source_type = source_type;
  ref.storage_root = "knowledge/redbook";
  ref.folder_path = note.folder_path;
  ref.fallback_folder_name = note.id;
  ref.exploration_hint = video ? kVideoNoteHint : kArticleHint;
  ref.naming_rules =
      video ? std::vector<
                  std::string>{"优先识别 meta.json", "转录/字幕常见命名可能包含 transcript / subtitle / captions",
                               "正文或描述可能直接在 meta.json 字段里，也可能在 content / description / note 文件中",
                               "视频素材文件常见命名可能包含 video，扩展名可能是 mp4 / mov / webm / mkv"}
            : std::vector<std::string>{"优先识别 meta.json", "正文常见命名可能包含 content / body / article / note",
                                       "正文扩展名可能是 md / markdown / html / txt",
                                       "如果 meta.json 已包含 description / excerpt / transcript，也要一并利用"};
  ref.display_title = note.title;
  ref.source_url = link;
  return ordered_item(Json{{"id", note.id},
                           {"type", video ? "video" : "note"},
                           {"title", note.title},
                           {"content", note.excerpt ? *note.excerpt : std::string(text_char_prefix(note.content, 500))},
                           {"cover", text_or_null(note.cover)},
                           {"meta",
                            {{"sourceType", source_type},
                             {"folderPath", text_or_null(note.folder_path)},
                             {"sourceDomain", text_or_null(note.source_domain)},
                             {"sourceLink", text_or_null(link)},
                             {"sourceUrl", text_or_null(link)}}},
                           {"materialRef", exploration_source_record(std::move(ref))}});
}

Json video_material_exploration_prompt(const YoutubeVideoRecord& v) {
  ExplorationSourceInput ref;
  ref.kind = "youtube-video";
  ref.source_type = "youtube";
  ref.storage_root = "knowledge/youtube";
  ref.folder_path = v.folder_path;
  ref.fallback_folder_name = v.id;
  ref.exploration_hint = kYoutubeHint;
  ref.naming_rules = {"优先识别 meta.json", "字幕/转录常见命名可能包含 subtitle / transcript / captions",
                      "字幕文件扩展名可能是 txt / md / srt / vtt / json",
                      "如果没有独立字幕文件，就回退使用 meta.json 中的 description / summary / transcript 字段"};
  ref.display_title = v.title;
  ref.source_url = v.video_url;
  std::string content = v.summary ? *v.summary : v.subtitle_content ? *v.subtitle_content : v.description;
  return ordered_item(Json{{"id", v.id},
                           {"type", "video"},
                           {"title", v.title},
                           {"content", content},
                           {"cover", v.thumbnail_url},
                           {"meta",
                            {{"sourceType", "youtube"},
                             {"videoId", v.video_id},
                             {"folderPath", text_or_null(v.folder_path)},
                             {"sourceUrl", v.video_url}}},
                           {"materialRef", exploration_source_record(std::move(ref))}});
}

Json document_source_exploration_prompt(const DocumentKnowledgeSourceRecord& s, const std::string& shown_name) {
  ExplorationSourceInput ref;
  ref.kind = "document-source";
  ref.source_type = "document";
  ref.storage_root = "knowledge/docs";
  ref.folder_path = s.root_path;
  ref.fallback_folder_name = s.id;
  ref.exploration_hint = kDocumentHint;
  for (const auto& sample : s.sample_files) ref.naming_rules.push_back(sample_file_line(sample));
  ref.display_title = shown_name;
  return ordered_item(Json{{"id", s.id},
                           {"type", "note"},
                           {"title", shown_name},
                           {"content", "文档源：" + s.root_path + "\n样例文件：" + join_texts(s.sample_files, ", ")},
                           {"cover", nullptr},
                           {"meta",
                            {{"sourceType", "document"},
                             {"sourceName", s.name},
                             {"sourceKind", s.kind},
                             {"filePath", s.root_path},
                             {"relativePath", s.sample_files.empty() ? "" : s.sample_files.front()}}},
                           {"materialRef", exploration_source_record(std::move(ref))}});
}

std::vector<Json> wander_material_candidates(const AppStore& store) {
  std::vector<Json> out;
  for (const auto& note : store_list<KnowledgeNoteRecord>(store)) out.push_back(material_exploration_prompt(note));
  for (const auto& video : store_list<YoutubeVideoRecord>(store))
    out.push_back(video_material_exploration_prompt(video));
  for (const auto& source : store_list<DocumentKnowledgeSourceRecord>(store))
    out.push_back(document_source_exploration_prompt(source, shown_source_name(store.spaces, source.name)));
  return out;
}

}  // namespace zarvo
