// The wander material card of a knowledge note, a saved YouTube video and a
// document source, with the reference through which the agent explores the
// material's folder.
#pragma once

#include <vector>

#include "json/json_write.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"

namespace zarvo {

struct AppStore;

Json material_exploration_prompt(const KnowledgeNoteRecord& note);
Json video_material_exploration_prompt(const YoutubeVideoRecord& video);
// `shown_name`: the source's name as the window shows it (`shown_source_name`).
Json document_source_exploration_prompt(const DocumentKnowledgeSourceRecord& source, const std::string& shown_name);
// Every note, then every video, then every document source, in store order.
std::vector<Json> wander_material_candidates(const AppStore& store);

}  // namespace zarvo
