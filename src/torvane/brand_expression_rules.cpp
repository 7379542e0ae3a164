// Rendering the brand expression rules and the default writing-style skill.
#include "torvane/brand_expression_rules.h"

#include <vector>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::string_view kOperateCall = "`Operate(resource=\"torvane.profile\", operation=\"bundle\", input={})`";

enum class RuleBand { Low, Middle, High };

RuleBand rule_band(int64_t value) {
  if (value <= 30) return RuleBand::Low;
  if (value < 70) return RuleBand::Middle;
  return RuleBand::High;
}

using Lines = std::vector<std::string>;

void add(Lines& out, const Lines& more) { out.insert(out.end(), more.begin(), more.end()); }

Lines pick(int64_t value, const Lines& low, const Lines& middle, const Lines& high) {
  switch (rule_band(value)) {
    case RuleBand::Low: return low;
    case RuleBand::Middle: return middle;
    case RuleBand::High: return high;
  }
  return middle;
}

std::string ticked(const std::string& text) { return "`" + text + "`"; }

void section(Lines& out, std::string heading, const Lines& rules) {
  out.push_back(std::move(heading));
  add(out, rules);
  out.push_back("");
}

}  // namespace

BrandExpressionRulesInput brand_expression_rules_input(const TorvaneDerivedProfile& profile) {
  return {profile.axes,
          profile.business_model.label,
          profile.account_role.label,
          profile.structure_preference.label,
          profile.opening_style.label,
          profile.opening_style.id};
}

std::string render_brand_expression_rules(const BrandExpressionRulesInput& in) {
  const TorvaneStyleAxes& a = in.axes;
  std::string content = std::string(axis_label(StyleAxis::ContentVsCommerce, a.content_vs_commerce));
  std::string persona = std::string(axis_label(StyleAxis::PersonaVsBrand, a.persona_vs_brand));
  std::string emotion = std::string(axis_label(StyleAxis::EmotionalTemperature, a.emotional_temperature));
  std::string sales = std::string(axis_label(StyleAxis::SalesExplicitness, a.sales_explicitness));
  std::string authority = std::string(axis_label(StyleAxis::AuthorityPosture, a.authority_posture));
  std::string headline = content + "，" + persona + "，" + in.structure_label;
  std::string operate(kOperateCall);

  Lines out{
      "---",
      "description: 当前品牌空间自动生成的品牌表达规则，覆盖选题 framing、标题、正文、详情页文案、脚本、改写、润色与 CTA 表达。",
      "allowedRuntimeModes: [wander, torvane, team]",
      "hookMode: inline",
      "autoActivate: true",
      "activationScope: turn",
      "contextNote: 当前品牌空间存在一份可按需激活的品牌表达规则。内容、详情图、脚本和平台物料生成前先读取品牌档案，理解品牌定位、目标客群、商品表达边界和长期风格。当前品牌风格画像为 " +
          headline + "；经营模式 " + in.business_model_label + "；对外角色 " + in.account_role_label + "。",
      "promptPrefix: 当当前任务明确涉及写作、改写、润色、选题 framing、详情页文案、短视频脚本或封面文案时，再应用这份品牌表达规则。动笔前先读取 `profiles://brand_profile`，或调用 " +
          operate + " 获取品牌档案包，理解品牌定位、商品线和长期边界。表达任务应体现 " + headline + "；开头方式 " +
          in.opening_label + "；转化表达 " + sales + "。",
      "promptSuffix: 如果当前任务不是内容或媒体表达，不要让品牌表达规则主导其他决策；如果当前任务是内容或媒体表达，标题、开头、正文、详情页文案、脚本和 CTA 都必须体现当前品牌空间设定。标题控制在 20 个汉字以内；禁止模板化 AI 套话、编造经历、控制字符和孤立分隔线。",
      "maxPromptChars: 3200",
      "---",
      "# Brand Voice",
      "",
      "这是当前品牌空间根据风格初始化结果自动生成的品牌表达规则。后续涉及选题 framing、标题拟定、正文创作、详情页文案、视频脚本、改写、扩写、润色、转化表达时，可按需激活并遵守这份技能。",
      "",
  };
  section(out, "## 当前空间画像",
          {"- 经营重心: " + axis_ratio_chip(StyleAxis::ContentVsCommerce, a.content_vs_commerce),
           "- 信任来源: " + axis_ratio_chip(StyleAxis::PersonaVsBrand, a.persona_vs_brand),
           "- 品牌节奏: " + axis_ratio_chip(StyleAxis::ConsistencyVsVirality, a.consistency_vs_virality),
           "- 经营模式: " + in.business_model_label, "- 对外角色: " + in.account_role_label, "- 账号气质: " + authority,
           "- 情绪温度: " + emotion, "- 转化表达: " + sales, "- 正文组织: " + in.structure_label,
           "- 开头方式: " + in.opening_label});
  section(out, "## 强制规则",
          {"- 涉及写作、改写、扩写、润色、复盘、详情页文案、视频脚本，或选题 framing 的任务，都先遵守这份技能。",
           "- 表达前先读取品牌档案，理解品牌卖什么、服务谁、长期商业目标是什么、哪些表达边界不能碰。",
           "- 档案读取优先使用 `profiles://brand_profile`，或 " + operate + "；不要只凭当前素材猜品牌定位。",
           "- 档案只用于校准方向、语气、边界和用户，不要把档案内容大段复述进正文或图片文案。",
           "- 如果当前任务不是写作，不要让本技能主导非写作决策。",
           "- 所有标题都必须控制在 20 个汉字以内，或其它语言下等价的简洁长度。",
           "- 像活人说话，不写报告腔、培训腔、客服腔。", "- 不编造经历、数据、案例、情绪，不假装第一手体验。",
           "- 禁止输出控制字符、孤立分隔线和非正文占位标记。"});
  section(
      out, "## 写作前流程",
      {"1. 先读品牌档案：确认品牌定位、商品线、目标客群、商业目标、表达风格和禁区。",
       "2. 再读商品/素材：判断素材只是启发、证据、细节，还是可以作为表达核心。",
       "3. 先定创作目标：这次内容或媒体要让哪类用户产生什么判断、情绪或行动。",
       "4. 再写标题、正文或画面文案：标题、开头、正文推进、详情页模块和 CTA 都要服务于这个目标，而不是服务于素材覆盖率。"});

  Lines direction_high{"商业优先。默认先明确用户问题、产品适配关系和行动方向，不要把价值内容和转化完全拆开。",
                       "经营模式按 " + ticked(in.business_model_label) +
                           " 理解，正文里允许更早出现产品、服务或成交线索，但仍要给足用户判断依据。",
                       a.sales_explicitness <= 69
                           ? "即使整体偏商业，也不要整篇只剩推销，必须保留可信的信息量和判断过程。"
                           : "CTA 可以明确，直接写清楚适合谁、为什么现在行动、下一步怎么做。"};
  section(out, "## 经营方向",
          pick(a.content_vs_commerce,
               {"内容优先。先解决问题、提供判断或建立认知，再考虑露出产品与服务。",
                "不要为了转化打断阅读体验，商业信息默认后置或弱化为补充说明。",
                "默认把收藏、停留、关注和信任积累放在成交前面。"},
               {"内容与商业并重。每条内容既要有真实信息量，也要让商业目标自然可见。",
                "不要把价值段和销售段完全割裂，正文里要能看出这条内容为什么最终会导向转化。",
                "CTA 可以出现，但要建立在前文已经给足判断依据的前提上。"},
               direction_high));
  section(out, "## 信任来源与角色姿态",
          pick(a.persona_vs_brand,
               {"信任主要来自品牌与产品体系。少写过度个人化的人设渲染，多写定位、机制、证据和产品逻辑。",
                "优先解释这个品牌、产品或服务为什么成立，而不是反复强调推荐者本人。",
                "除非用户明确要强化人设，否则不要把文案写成强烈的个人情绪表达。"},
               {"人设与品牌共同承担信任。既要出现个人判断，也要交代品牌或产品逻辑。",
                "不要只讲“我觉得”，也不要只讲抽象品牌话术，两种信任来源都要出现。",
                "角色姿态维持 " + ticked(in.account_role_label) + "，但不要让角色感压过内容本身。"},
               {"信任主要来自“你是谁、你怎么判断”。允许更多第一人称判断、取舍标准和个人视角。",
                "对外角色按 " + ticked(in.account_role_label) +
                    " 经营，文案里要让读者感到这是一个有明确判断的人在做推荐。",
                "如果提产品，优先写为什么你会这样选，而不是只堆品牌口号。"}));
  section(out, "## 爆发力与长期一致性",
          pick(a.consistency_vs_virality,
               {"一致性优先。优先维护长期识别度、稳定语汇和统一表达姿态。",
                "不要为了追热点把语气、结构和价值观写得忽左忽右。", "选题允许有变化，但账号给人的基本感觉要稳定。"},
               {"一致性与爆发力平衡。标题和切口可以追求张力，但不要牺牲长期识别度。",
                "每次可以放大一个矛盾点，但整体表达底盘要保持一致。"},
               {"爆发力优先。标题、首段和角度可以更猛，但必须有真实支撑，不能只做空钩子。",
                "允许更明显的反差、误区、错误认知和结论先行。", "即使追求传播，也不要为了爆点把长期定位写歪。"}));
  Lines opening = in.opening_style_id == "observational"
                      ? Lines{"开头优先从一个真实观察、复盘片段、样本比较或具体场景切入。",
                              "先把读者带进一个判断过程，再给结论，不要第一句就空喊立场。"}
                      : Lines{"开头优先结论先行、误区先打破、矛盾先抛出。前 1 到 2 句就要出现核心判断。",
                              "钩子要尖锐，但不能靠夸张承诺和伪紧迫感制造张力。"};
  add(opening, pick(a.consistency_vs_virality, {"标题优先稳定、可信和长期识别度，不要每条都像一次情绪爆点。"},
                    {"标题在张力和稳定之间取中间值，既要有吸引力，也要和账号长期气质一致。"},
                    {"标题可以更强调反差、错误认知和结果导向，但不能只剩刺激性词语。"}));
  section(out, "## 标题与开头", opening);
  Lines body = pick(a.structure_value,
                    {"正文优先用故事或过程推进。先把人、处境、动作和变化写出来，再落到判断。",
                     "不要把故事硬拆成机械小标题，保留自然推进感和现场感。"},
                    {"正文采用“场景 + 判断 + 方法”混合结构，既要有可读性，也要有可执行结论。",
                     "不要只有情绪，也不要只有提纲，场景和方法两边都要占一点。"},
                    {"正文优先用框架拆解。尽早给结论，再用分层、步骤、判断标准把内容撑开。",
                     "段落之间要有明确推进关系，读者应当能看懂“结论 -> 依据 -> 动作”的顺序。"});
  body.push_back("当前空间偏好：" + in.structure_label + "，开头方式：" + in.opening_label + "。");
  section(out, "## 正文推进", body);
  Lines language = pick(a.authority_posture, {"语气偏亲近自然。允许更口语、更像真实交流，但不能因此失去判断力。"},
                        {"语气在专业与亲近之间保持平衡。既有判断，也保留交流感。"},
                        {"语气偏专业判断。多用明确结论、判断标准和取舍逻辑，少用过度讨好的口吻。"});
  add(language, pick(a.emotional_temperature, {"整体保持冷静克制。少用感叹号、过热形容词和强烈情绪词。"},
                     {"情绪适中，用情绪服务判断，不要让情绪盖过信息量。"},
                     {"允许更有情绪感染力的词和节奏，但不要写成廉价煽动或喊口号。"}));
  language.push_back("统一维持 " + ticked(in.account_role_label) + " 这类账号姿态，不要一会像顾问一会像促销员。");
  section(out, "## 语言与情绪", language);
  section(
      out, "## 转化表达",
      pick(a.sales_explicitness,
           {"转化表达默认弱化。更适合把产品、服务或动作埋在结尾补充、案例细节或自然延伸里。",
            "不要频繁发号施令，也不要把 CTA 写成独立销售段落。",
            "优先让读者觉得内容有价值，再让一部分人自然进入下一步。"},
           {"转化表达保持中性。可以明确动作，但不要从头到尾都像在成交。",
            "正文里的每次产品露出都要有前文依据，不能突然跳出一个销售口。"},
           {"转化表达可以明确出现。要直接写清楚适合谁、为什么值得行动、下一步动作是什么。",
            "CTA 不要只写“想了解私信我”，要尽量具体到咨询、领取、下单、预约或回复动作。",
            a.content_vs_commerce >= 41
                ? "偏商业空间里，允许更早埋入成交线索，但正文仍然要先建立信任。"
                : "虽然整体内容偏重，但既然 CTA 已经设为显性，就只在最有资格收口的段落明确推动，不要全篇持续逼单。"}));
  section(out, "## 绝对禁区",
          {"- 禁用“首先、其次、最后”“综上所述”“值得注意的是”“不难发现”“让我们来看看”这类模板话术。",
           "- 禁用“本质上”“换句话说”“不可否认”“说白了”“这意味着”这类空转衔接词。",
           "- 禁止夸张承诺、伪紧迫感、廉价打鸡血和没有根据的成交承诺。",
           "- 不要为了覆盖素材把正文写得生硬，也不要为了爆点把事实写歪。"});
  out.push_back("## 自检");
  add(out, {"- 标题、开头、正文、CTA 是否都体现了这个空间的经营重心，而不是只局部满足。",
            "- 有没有具体对象、处境、动作和判断依据。", "- 有没有太像 AI 模板、课程提纲或空洞总结。",
            "- 有没有为了转化牺牲信任，或为了内容感完全忽略商业目标。"});
  return join_texts(out, "\n");
}

std::string default_writing_style_skill_doc() {
  std::string operate(kOperateCall);
  return join_texts(
      {
          "---",
          "description: 当前品牌空间的默认品牌表达规则，后续会被品牌风格初始化结果覆盖或细化。",
          "allowedRuntimeModes: [wander, torvane, team]",
          "hookMode: inline",
          "autoActivate: true",
          "activationScope: turn",
          "contextNote: 当前空间提供一份默认品牌表达规则，必要时可按需激活。写作、详情图、脚本和平台内容生成前先读取品牌档案，理解品牌定位、商品线、目标客群、表达边界和长期风格。完成品牌风格初始化后，这份技能会升级为该空间的专属品牌表达规则。",
          "promptPrefix: 当当前任务明确涉及写作、改写、润色、选题 framing、详情页文案、短视频脚本或封面文案时，再应用这份默认品牌表达规则；若用户尚未完成品牌风格初始化，先按这份基础模板写。动笔前先读取 `profiles://brand_profile`，或调用 " +
              operate + " 获取品牌档案包，理解品牌定位、商品线和长期边界。",
          "promptSuffix: 如果当前任务不是内容或媒体表达，不要让品牌表达规则主导其他决策；如果当前任务是内容或媒体表达，标题、正文、CTA、详情页文案和脚本都要遵守这份默认模板。标题控制在 20 个汉字以内，禁止模板化 AI 文案、编造经历和非正文占位标记。",
          "maxPromptChars: 3600",
          "---",
          "# Brand Voice",
          "",
          "这是当前品牌空间创建时自动生成的默认品牌表达规则。它不是最终品牌画像，只是当前空间在正式初始化前的基础表达底盘。",
          "",
          "## 当前状态",
          "- 这是默认模板，不代表已经完成风格初始化。",
          "- 一旦用户完成品牌风格初始化表单，这份技能应当被当前空间的专属品牌表达规则覆盖。",
          "- 如果用户在真实创作或商品生成中持续纠偏，也应当继续更新这份空间级技能。",
          "",
          "## 默认表达原则",
          "- 生成内容前先读取品牌档案，理解品牌卖什么、服务谁、长期商业目标是什么、哪些表达和承诺不能碰。",
          "- 档案读取优先使用 `profiles://brand_profile`，或 " + operate + "；不要只凭当前素材猜品牌定位。",
          "- 档案只用于校准方向、语气、边界和用户，不要把档案内容大段复述进正文或图片文案。",
          "- 像活人说话，不写报告腔、培训腔、客服腔。",
          "- 标题默认控制在 20 个汉字以内，先追求具体、清楚、有人味。",
          "- 先给判断、场景或问题，再展开解释，不要一上来空讲大道理。",
          "- 没有真实细节时，不要硬装第一手经历或情绪。",
          "- 写正文时避免机械小标题堆砌，优先自然推进和清楚结构。",
          "- 如果任务涉及转化，也先保证内容本身有真实信息量。",
          "",
          "## 默认禁区",
          "- 禁用“首先、其次、最后”“综上所述”“值得注意的是”“让我们来看看”。",
          "- 禁用“本质上”“换句话说”“不可否认”“说白了”“这意味着”。",
          "- 禁止编造案例、数据、用户反馈和个人经历。",
          "- 禁止输出控制字符、孤立分隔线或非正文占位标记。",
          "",
          "## 写作前流程",
          "1. 先读品牌档案：确认品牌定位、商品线、目标客群、商业目标、表达风格和禁区。",
          "2. 再读商品/素材：判断素材只是启发、证据、细节，还是可以作为表达核心。",
          "3. 先定创作目标：这次内容或媒体要让哪类用户产生什么判断、情绪或行动。",
          "4. 再写标题、正文或画面文案：标题、开头、正文推进、详情页模块和 CTA 都要服务于这个目标，而不是服务于素材覆盖率。",
          "",
          "## 初始化提示",
          "- 如果用户需要品牌表达规则，应优先读取 BrandProfile.md 和当前品牌商品资料。",
          "- 品牌表达规则应围绕电商品牌、商品线、目标客群和商业目标沉淀。",
      },
      "\n");
}

}  // namespace zarvo
