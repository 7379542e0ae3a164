// Legal metadata extraction: keyword lists, four patterns and a date pattern
// over the first 4000 characters of a document.
#include "document_parse/legal_metadata.h"

#include <re2/re2.h>

#include <array>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"

namespace zarvo {
namespace {

using Terms = std::span<const std::string_view>;

bool contains_any(std::string_view text, Terms terms) {
  for (auto t : terms)
    if (text.find(t) != std::string_view::npos) return true;
  return false;
}
bool contains_any(std::string_view text, std::initializer_list<std::string_view> terms) {
  return contains_any(text, Terms(terms.begin(), terms.size()));
}

constexpr std::string_view kCommentaryTerms[] = {"解读", "评析",       "评论",     "释义",     "指引", "问答",
                                                 "指南", "commentary", "analysis", "overview", "faq",  "guide"};
constexpr std::string_view kJudicialTerms[] = {"司法解释", "法释", "judicial interpretation",
                                               "supreme court interpretation"};
constexpr std::string_view kRegulationTitleTerms[] = {"条例",       "办法",      "规定",    "细则",     "规则",
                                                      "regulation", "ordinance", "measure", "directive"};
constexpr std::string_view kLawTitleTerms[] = {"法", "act", "code", "law", "statute"};
constexpr std::string_view kCodeTerms[] = {"民法典", "刑法", "civil code", "criminal law"};
constexpr std::string_view kCaseTitleTerms[] = {"判决书",   "裁定书",  "案例", "guiding case",
                                                "judgment", "opinion", "v."};
constexpr std::string_view kContractTerms[] = {"合同", "协议", "agreement", "contract", "nda", "msa"};
constexpr std::string_view kCaseTextTerms[] = {"判决书",  "裁定书", "案例",     "指导案例", "judgment",
                                               "opinion", "v.",     "case no.", "case "};
constexpr std::string_view kRegulationTextTerms[] = {"条例",   "办法",       "规定",      "细则",
                                                     "规则",   "regulation", "ordinance", "rule ",
                                                     "rules ", "measure",    "directive"};
constexpr std::string_view kLawTextTerms[] = {" act ", " code ", " law ", " statute "};
constexpr std::string_view kPolicyTerms[] = {"制度", "手册", "规范", "政策", "policy", "manual", "playbook"};

struct Patterns {
  RE2 province{R"(([\p{Han}]{2,16}(?:省|市|自治区|特别行政区)))"};
  RE2 us_state{R"((?:state of |commonwealth of )([a-z][a-z ]{2,24}))"};
  RE2 cn_authority{R"(([\p{Han}]{2,24}(?:人民政府|人民法院|人民检察院|委员会|常务委员会|人民代表大会|部)))"};
  RE2 us_authority{R"(((?:supreme|district|appellate|ministry|department|court) [a-z ]{2,28}))"};
  RE2 date{R"((19\d{2}|20\d{2})[\-/.年](\d{1,2})[\-/.月](\d{1,2})日?)"};
};

// Compiled once on first use, then only read.
const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

std::optional<std::string> first_capture(const RE2& re, std::string_view text) {
  std::string group;
  if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re, &group)) return group;
  return std::nullopt;
}

std::string title_case(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) words.push_back(std::move(current));
    current.clear();
  };
  for (size_t i = 0; i < text.size();) {
    size_t len = 0;
    if (is_space_char_at(text, i, len)) {
      flush();
      i += len;
      continue;
    }
    char c = text[i];
    if (current.empty() && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    current.push_back(c);
    ++i;
  }
  flush();
  return join_texts(words, " ");
}

std::optional<std::string> document_type_of(std::string_view title_path, std::string_view lower,
                                            std::string_view combined, std::string_view source_type) {
  if (contains_any(title_path, kCommentaryTerms)) return "commentary";
  if (contains_any(title_path, kJudicialTerms)) return "judicial-interpretation";
  if (contains_any(title_path, kRegulationTitleTerms)) return "regulation";
  if (contains_any(title_path, kLawTitleTerms)) return "law";
  if (contains_any(title_path, kCodeTerms)) return "law";
  if (contains_any(title_path, kCaseTitleTerms)) return "case";
  if (contains_any(title_path, kContractTerms)) return "contract";
  if (contains_any(lower, kCaseTextTerms)) return "case";
  if (contains_any(lower, kContractTerms)) return "contract";
  if (contains_any(lower, kJudicialTerms)) return "judicial-interpretation";
  if (contains_any(lower, kRegulationTextTerms)) return "regulation";
  if (contains_any(lower, kCodeTerms)) return "law";
  if (contains_any(lower, kLawTextTerms)) return "law";
  if (text_ascii_lower(source_type) == "eml") return "internal-policy";
  if (contains_any(lower, kPolicyTerms)) return "internal-policy";
  if (!is_blank(combined)) return "general";
  return std::nullopt;
}

std::optional<std::string> jurisdiction_of(std::string_view combined, std::string_view lower) {
  if (contains_any(combined, {"中华人民共和国", "全国人民代表大会", "国务院", "最高人民法院", "最高人民检察院"}))
    return "CN-national";
  if (auto m = first_capture(patterns().province, combined)) return m;
  if (contains_any(lower, {"united states", "u.s.", "federal register", "federal"})) return "US-federal";
  if (auto m = first_capture(patterns().us_state, lower)) return "US-" + title_case(*m);
  return std::nullopt;
}

std::optional<std::string> authority_of(std::string_view combined, std::string_view lower) {
  for (std::string_view name : {"全国人民代表大会常务委员会", "全国人民代表大会", "国务院", "最高人民法院",
                                "最高人民检察院", "司法部", "财政部", "中国证券监督管理委员会", "国家市场监督管理总局"})
    if (combined.find(name) != std::string_view::npos) return std::string(name);
  if (auto m = first_capture(patterns().cn_authority, combined)) return m;
  if (contains_any(lower, {"supreme court", "court of appeals"})) return "Court";
  if (auto m = first_capture(patterns().us_authority, lower)) return title_case(*m);
  return std::nullopt;
}

int64_t type_points(const std::optional<std::string>& type) {
  if (!type) return 20;
  static constexpr std::array<std::pair<std::string_view, int64_t>, 7> kPoints{{
      {"law", 120},
      {"regulation", 100},
      {"judicial-interpretation", 98},
      {"case", 85},
      {"contract", 60},
      {"internal-policy", 45},
      {"commentary", 30},
  }};
  for (const auto& [name, points] : kPoints)
    if (*type == name) return points;
  return 20;
}

int64_t authority_points(const std::optional<std::string>& authority) {
  if (!authority) return 0;
  const std::string& a = *authority;
  if (a == "全国人民代表大会常务委员会" || a == "全国人民代表大会") return 24;
  if (a == "国务院") return 20;
  if (a == "最高人民法院" || a == "最高人民检察院") return 18;
  if (a.find("人民政府") != std::string::npos || a.find("委员会") != std::string::npos) return 10;
  if (a.find("法院") != std::string::npos) return 8;
  return 0;
}

int64_t jurisdiction_points(const std::optional<std::string>& jurisdiction) {
  if (!jurisdiction) return 0;
  const std::string& j = *jurisdiction;
  if (j == "US-federal" || j == "CN-national") return 10;
  if (j.find("省") != std::string::npos || j.find("市") != std::string::npos || starts_with(j, "US-")) return 5;
  return 0;
}

// One match of the date pattern: its date text, or none when the month or
// day is out of range.
struct DateMatch {
  std::optional<std::string> date;
};

std::optional<std::string> date_of_groups(std::string_view year, std::string_view month, std::string_view day) {
  int m = std::stoi(std::string(month));
  int d = std::stoi(std::string(day));
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  std::string out(year);
  out += m < 10 ? "-0" : "-";
  out += std::to_string(m);
  out += d < 10 ? "-0" : "-";
  out += std::to_string(d);
  return out;
}

// The first (or last) match of the date pattern in `text`; none when there
// is no match.
std::optional<DateMatch> date_match(std::string_view text, bool last) {
  const RE2& re = patterns().date;
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[4];
  std::optional<DateMatch> found;
  size_t pos = 0;
  while (pos <= text.size() && re.Match(input, pos, text.size(), RE2::UNANCHORED, groups, 4)) {
    found = DateMatch{date_of_groups(std::string_view(groups[1].data(), groups[1].size()),
                                     std::string_view(groups[2].data(), groups[2].size()),
                                     std::string_view(groups[3].data(), groups[3].size()))};
    if (!last) break;
    size_t end = static_cast<size_t>(groups[0].data() - text.data()) + groups[0].size();
    pos = end > pos ? end : pos + 1;
  }
  return found;
}

bool is_char_boundary(std::string_view text, size_t pos) {
  if (pos > text.size()) return false;
  if (pos == text.size()) return true;
  return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

size_t step_back_chars(std::string_view text, size_t pos, size_t count) {
  while (count > 0 && pos > 0) {
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    --count;
  }
  return pos;
}

size_t step_forward_chars(std::string_view text, size_t pos, size_t count) {
  while (count > 0 && pos < text.size()) {
    pos += text_char_length_at(text, pos);
    --count;
  }
  return pos < text.size() ? pos : text.size();
}

std::optional<std::string> keyword_date(std::string_view combined, std::string_view lower,
                                        std::initializer_list<std::string_view> keywords, bool last) {
  for (auto keyword : keywords) {
    size_t at = lower.find(keyword);
    if (at == std::string_view::npos) continue;
    if (!is_char_boundary(combined, at)) continue;
    size_t from = step_back_chars(combined, at, 24);
    size_t to = step_forward_chars(combined, at, 48);
    auto m = date_match(combined.substr(from, to - from), last);
    if (m && m->date) return m->date;
  }
  auto whole = date_match(combined, last);
  if (whole) return whole->date;
  return std::nullopt;
}

}  // namespace

LegalMetadata extract_legal_metadata(const std::optional<std::string>& title, std::string_view relative_path,
                                     std::string_view source_type, std::string_view text) {
  std::string_view text4000 = text_char_prefix(text, 4000);
  std::string combined = title.value_or("");
  combined += "\n";
  combined += relative_path;
  combined += "\n";
  combined += source_type;
  combined += "\n";
  combined += text4000;
  const std::string lower = unicode_lower(combined);
  std::string title_path = unicode_lower(title.value_or(""));
  title_path += "\n";
  title_path += unicode_lower(relative_path);

  LegalMetadata out;
  out.document_type = document_type_of(title_path, lower, combined, source_type);
  out.jurisdiction = jurisdiction_of(combined, lower);
  out.authority = authority_of(combined, lower);
  out.authority_level =
      type_points(out.document_type) + authority_points(out.authority) + jurisdiction_points(out.jurisdiction);
  out.effective_date = keyword_date(combined, lower, {"施行", "生效", "自", "effective", "effective date"}, false);
  out.expiry_date =
      keyword_date(combined, lower, {"废止", "失效", "截至", "有效期至", "until", "expires", "expired"}, true);
  out.is_superseded = contains_any(combined, {"已废止", "废止", "失效", "作废", "旧版", "历史版本"}) ||
                      contains_any(lower, {"superseded", "repealed", "rescinded", "expired", "obsolete"});
  return out;
}

}  // namespace zarvo
