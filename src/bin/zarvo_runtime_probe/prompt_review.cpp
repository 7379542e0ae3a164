// Collecting the prompt notes of a bundle and writing them as Markdown.
#include "bin/zarvo_runtime_probe/prompt_review.h"

namespace probe {

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

void append_texts(const Json* list, const std::string& prefix, std::vector<std::string>& out) {
  if (!list || !list->is_array()) return;
  for (const Json& item : *list)
    if (item.is_string()) out.push_back(prefix + item.get<std::string>());
}

}  // namespace

std::vector<std::string> review_prompt_notes(const Json& bundle) {
  const Json* wrapped = member(bundle, "report");
  const Json& report = wrapped ? *wrapped : bundle;
  std::vector<std::string> notes;
  append_texts(member(report, "promptReviewNotes"), "", notes);
  if (const Json* kind = member(report, "finalMessageKind"); kind && kind->is_string() && *kind != "summary")
    notes.push_back("Final response was not classified as summary.");
  if (const Json* review = member(report, "loopReview")) {
    append_texts(member(*review, "gaps"), "Loop gap: ", notes);
    append_texts(member(*review, "optimizationNotes"), "", notes);
  }
  return notes;
}

std::string prompt_review_markdown(const std::vector<std::string>& notes) {
  std::string out = "# Prompt Review\n\n";
  if (notes.empty()) return out + "No prompt findings from this probe bundle.\n";
  for (size_t i = 0; i < notes.size(); ++i) out += std::to_string(i + 1) + ". " + notes[i] + "\n";
  return out;
}

}  // namespace probe
