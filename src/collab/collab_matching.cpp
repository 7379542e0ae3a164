#include "collab/collab_matching.h"

#include <algorithm>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "records/collab_records.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"

namespace zarvo {
namespace {

constexpr std::string_view kWideSeparators[] = {"（", "）", "，", "：", "；", "。"};

bool is_separator_at(std::string_view text, size_t pos, size_t& len) {
  if (is_space_char_at(text, pos, len)) return true;
  char c = text[pos];
  if (std::string_view("(),-./:;_|").find(c) != std::string_view::npos) {
    len = 1;
    return true;
  }
  for (auto wide : kWideSeparators) {
    if (text.substr(pos, wide.size()) == wide) {
      len = wide.size();
      return true;
    }
  }
  return false;
}

std::vector<std::string> field_entries(const Json* field) {
  std::vector<std::string> out;
  if (!field || !field->is_array()) return out;
  for (const auto& item : *field) {
    if (!item.is_string()) continue;
    std::string entry = text_ascii_lower(trim_view(item.get_ref<const std::string&>()));
    if (!entry.empty()) out.push_back(std::move(entry));
  }
  return out;
}

bool entries_contain(const std::vector<std::string>& entries, const std::string& term) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return entry.find(term) != std::string::npos; });
}

const Json* card_pointer(const Json& card, const char* pointer) {
  Json::json_pointer ptr(pointer);
  return card.contains(ptr) ? &card.at(ptr) : nullptr;
}

const Json* card_field(const Json& card, const char* key) {
  auto it = card.find(key);
  return it == card.end() ? nullptr : &*it;
}

std::vector<std::string> lowered(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(text_ascii_lower(item));
  return out;
}

Json terms_value(const std::vector<std::string>& terms) {
  Json out = Json::array();
  for (const auto& term : terms) out.push_back(term);
  return out;
}

}  // namespace

std::vector<std::string> collect_match_terms(const std::vector<std::string>& texts) {
  std::vector<std::string> terms;
  auto add = [&](std::string_view piece) {
    std::string term = text_ascii_lower(trim_view(piece));
    if (text_char_count(term) < 2) return;
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
  };
  for (const auto& text : texts) {
    size_t start = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t len = 0;
      if (is_separator_at(text, pos, len) && len > 0) {
        add(std::string_view(text).substr(start, pos - start));
        pos += len;
        start = pos;
      } else {
        pos += text_char_length_at(text, pos);
      }
    }
    add(std::string_view(text).substr(start));
  }
  return terms;
}

size_t count_matching_terms(const std::vector<std::string>& terms, const Json* field) {
  auto entries = field_entries(field);
  size_t n = 0;
  for (const auto& term : terms) n += entries_contain(entries, term);
  return n;
}

Result<Json> collab_match_members(const AppStore& store, const Json& request) {
  auto session_id = collab_text(request, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  if (!find_collab_session(store, *session_id)) return make_error(std::string(kSessionMissing));
  auto limit_value = collab_int(request, "limit");
  size_t limit = limit_value && *limit_value > 0 ? static_cast<size_t>(*limit_value) : 5;
  auto lower_text = [&](const char* key) -> std::optional<std::string> {
    auto text = collab_text(request, {key});
    if (!text) return std::nullopt;
    return text_ascii_lower(*text);
  };
  auto role = lower_text("roleId");
  auto task_type = lower_text("taskType");
  std::vector<std::string> objective_texts;
  for (const char* key : {"title", "objective", "description"}) {
    if (auto text = collab_text(request, {key})) objective_texts.push_back(*text);
  }
  auto objective_terms = collect_match_terms(objective_texts);
  auto capability_terms = collect_match_terms(collab_text_list(request, "requiredCapabilities"));
  auto family_terms = collect_match_terms(collab_text_list(request, "requiredToolFamilies"));
  auto task_texts = collab_text_list(request, "preferredTasks");
  if (task_type) task_texts.push_back(*task_type);
  auto task_terms = collect_match_terms(task_texts);

  std::vector<const CollabMemberRecord*> members;
  for (const auto& member : store_list<CollabMemberRecord>(store)) {
    if (member.session_id == *session_id) members.push_back(&member);
  }
  std::stable_sort(members.begin(), members.end(),
                   [](const auto* a, const auto* b) { return a->created_at < b->created_at; });

  struct Candidate {
    int64_t score;
    std::string name;
    Json entry;
  };
  std::vector<Candidate> candidates;
  const auto& tasks = store_list<CollabTaskRecord>(store);
  for (const auto* member : members) {
    Json card = member_agent_card(*member);
    int64_t score = 0;
    Json reasons = Json::array();
    auto counted = [&](const char* label, size_t n, int64_t weight) {
      if (n == 0) return;
      reasons.push_back(std::string(label) + std::to_string(n));
      score += weight * static_cast<int64_t>(n);
    };
    if (role && *role == text_ascii_lower(member->role_id)) {
      reasons.push_back("role_exact");
      score = 35;
    }
    counted("preferred_task:", count_matching_terms(task_terms, card_field(card, "preferredTasks")), 20);
    auto capabilities = lowered(member->capabilities);
    auto card_capabilities = field_entries(card_field(card, "capabilities"));
    auto specialties = field_entries(card_field(card, "specialties"));
    size_t capability_hits = 0;
    for (const auto& term : capability_terms) {
      capability_hits += entries_contain(capabilities, term) || entries_contain(card_capabilities, term) ||
                         entries_contain(specialties, term);
    }
    counted("capability:", capability_hits, 15);
    auto tools = lowered(member->allowed_tools);
    auto families = field_entries(card_pointer(card, "/toolPolicy/allowedFamilies"));
    auto card_tools = field_entries(card_pointer(card, "/toolPolicy/allowedTools"));
    size_t family_hits = 0;
    for (const auto& term : family_terms) {
      family_hits +=
          entries_contain(tools, term) || entries_contain(families, term) || entries_contain(card_tools, term);
    }
    counted("tool_family:", family_hits, 12);
    counted("objective_fit:",
            count_matching_terms(objective_terms, card_field(card, "specialties")) +
                count_matching_terms(objective_terms, card_field(card, "goodAt")),
            8);
    std::vector<std::string> profile_parts;
    for (const char* key : {"oneLine", "persona", "decisionBoundary"}) {
      const Json* value = card_field(card, key);
      if (value && value->is_string()) profile_parts.push_back(value->get<std::string>());
    }
    std::string profile = text_ascii_lower(join_texts(profile_parts, " "));
    size_t profile_hits = 0;
    for (const auto& term : objective_terms) profile_hits += profile.find(term) != std::string::npos;
    counted("profile_text:", profile_hits, 2);
    counted("avoid_task:",
            count_matching_terms(task_terms, card_field(card, "avoidTasks")) +
                count_matching_terms(objective_terms, card_field(card, "avoidTasks")),
            -25);
    int64_t active = 0;
    for (const auto& task : tasks) {
      if (task.session_id != *session_id || task.member_id != member->id) continue;
      if (task.status == "in_progress" || task.status == "running" || task.status == "blocked") ++active;
    }
    int64_t max = 5;
    if (const Json* value = card_pointer(card, "/capacity/maxExecutorThreads");
        value && value->is_number_integer() && value->get<int64_t>() > 0) {
      max = value->get<int64_t>();
    }
    if (active >= max) {
      reasons.push_back("capacity_full");
      score -= 100;
    } else if (active > 0) {
      reasons.push_back("active_load:" + std::to_string(active));
      score -= 5 * active;
    } else if (reasons.empty()) {
      reasons.push_back("fallback_available");
    }
    Json entry = {{"memberId", member->id},
                  {"displayName", member->display_name},
                  {"roleId", member->role_id},
                  {"status", member->status},
                  {"score", score},
                  {"reasons", std::move(reasons)},
                  {"activeExecutorCount", active},
                  {"maxExecutorThreads", max},
                  {"agentCard", std::move(card)}};
    candidates.push_back(Candidate{score, member->display_name, std::move(entry)});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.name < b.name;
  });
  if (candidates.size() > limit) candidates.resize(limit);
  Json listed = Json::array();
  for (auto& candidate : candidates) listed.push_back(std::move(candidate.entry));
  return Json{{"sessionId", *session_id},
              {"query", Json{{"roleId", role ? Json(*role) : Json()},
                             {"taskType", task_type ? Json(*task_type) : Json()},
                             {"objectiveTerms", terms_value(objective_terms)},
                             {"requiredCapabilities", terms_value(capability_terms)},
                             {"requiredToolFamilies", terms_value(family_terms)},
                             {"preferredTasks", terms_value(task_terms)}}},
              {"candidates", std::move(listed)}};
}

}  // namespace zarvo
