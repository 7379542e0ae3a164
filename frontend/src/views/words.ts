// The words a person reads for the values records hold: states, risk
// levels and kinds that several views show. The stored values stay as they
// are; a value this table does not know is shown as it is.

const stateWords: Record<string, string> = {
  active: "进行中", paused: "已暂停", archived: "已归档", closed: "已关闭",
  pending: "待处理", queued: "排队中", leased: "已领取", starting: "启动中", running: "运行中",
  in_progress: "进行中", "in-progress": "进行中", working: "进行中", responding: "回复中",
  completed: "已完成", done: "已完成", succeeded: "成功", success: "成功",
  failed: "失败", error: "出错", cancelled: "已取消", canceled: "已取消", cancelling: "取消中",
  blocked: "受阻", ready: "就绪", idle: "空闲", waiting: "等待中", waiting_approval: "等待确认",
  awaiting_escalation: "等待批准", open: "待处理", assigned: "已分配", claimed: "已认领", review: "待审阅",
  approved: "已批准", rejected: "已拒绝", skipped: "已跳过", expired: "已过期", dead_lettered: "死信",
  offline: "离线", online: "在线", shutdown: "已停止", stopped: "已停止",
  installed: "已安装", not_installed: "未安装", missing: "未找到", available: "可用", unavailable: "不可用",
  enabled: "已启用", disabled: "已停用", connected: "已连接", disconnected: "未连接", missing_context: "未启用",
};

export function stateWord(value: string): string {
  return stateWords[value] ?? stateWords[value.toLowerCase()] ?? value;
}

// Platforms by the names a person knows them by: the creator platforms the
// accounts are imported from and the shops products are captured from.
const platformWords: Record<string, string> = {
  xiaohongshu: "小红书", douyin: "抖音", bilibili: "哔哩哔哩", wechat: "微信公众号", youtube: "YouTube",
  kuaishou: "快手", tiktok: "TikTok", instagram: "Instagram", x: "X", weibo: "微博", zhihu: "知乎",
  taobao: "淘宝", tmall: "天猫", jd: "京东", pinduoduo: "拼多多", shopee: "Shopee", amazon: "亚马逊",
  lazada: "Lazada", aliexpress: "速卖通", "1688": "1688", temu: "Temu", shein: "SHEIN",
};

// The three main creator platforms, in the order the views list them.
export const mainPlatforms = ["xiaohongshu", "douyin", "bilibili"];

export function platformWord(value: string): string {
  return platformWords[value] ?? platformWords[value.trim().toLowerCase()] ?? value;
}

const riskWords: Record<string, string> = {
  none: "无", low: "低", normal: "一般", medium: "中", moderate: "中", high: "高", critical: "严重",
};

export function riskWord(value: string): string {
  return riskWords[value.toLowerCase()] ?? value;
}

// The back end's fixed status texts, in the person's words; a prefix
// keeps what follows it (an error's own text).
const statusTexts: Record<string, string> = {
  "Torvane runner is idle.": "运行器空闲，还没有运行过",
  "Assistant daemon is idle.": "空闲",
  "Torvane assistant daemon is idle.": "空闲",
  "Torvane assistant daemon local listener is running.": "本地监听正在运行",
};
const statusPrefixes: [string, string][] = [
  ["Torvane assistant daemon is running; sidecar failed: ", "服务在运行，但辅助进程没有启动："],
];

export function statusTextWord(text: string): string {
  const known = statusTexts[text.trim()];
  if (known) return known;
  for (const [prefix, words] of statusPrefixes) if (text.startsWith(prefix)) return words + text.slice(prefix.length);
  return text;
}

// Why the chat's model is or is not ready.
const readinessWords: Record<string, string> = {
  ready: "已就绪", missing_source: "还没有可用的模型来源", missing_api_key: "缺少 API 密钥",
  missing_base_url: "缺少服务地址", missing_model: "还没有选择模型", official_auth_required: "需要先登录官方账号",
};

export function readinessWord(reason: string): string {
  return readinessWords[reason] ?? reason;
}

// The uses a model is chosen for, as the model routes name them.
const modelUseWords: Record<string, string> = {
  chat: "对话", wander: "漫步", team: "团队", knowledge: "知识库", torvane: "Torvane", transcription: "语音转写",
  embedding: "向量索引", image: "图片生成", video: "视频生成", visualIndex: "图片理解（索引）",
  videoAnalysis: "视频分析", voiceTts: "语音合成", voiceClone: "声音复刻",
};
const routeModeWords: Record<string, string> = { official: "官方服务", inherit: "跟随对话模型", custom: "自定义来源" };

export function modelUseWord(scope: string): string {
  return modelUseWords[scope] ?? scope;
}

export function routeModeWord(mode: string): string {
  return routeModeWords[mode] ?? mode;
}

// "是否就绪：…" as the settings and the diagnostics show it.
export function readinessLine(readiness: Record<string, unknown>): string {
  const reason = typeof readiness.reason === "string" ? readiness.reason : "";
  if (readiness.ready === true) return "模型：已就绪";
  return `模型：未就绪${reason ? `（${readinessWord(reason)}）` : ""}`;
}

// What a routed query was taken for, and the roles of the team.
const intentWords: Record<string, string> = {
  direct_answer: "直接回答", file_operation: "文件操作", manuscript_creation: "写稿", image_creation: "生成图片",
  cover_generation: "生成封面", knowledge_retrieval: "检索知识库", long_running_task: "长周期任务", discussion: "讨论",
  memory_maintenance: "整理记忆", automation: "自动化", advisor_persona: "顾问", torvane_orchestration: "Torvane 编排",
};
const roleWords: Record<string, string> = {
  planner: "规划", researcher: "研究", copywriter: "文案", "image-director": "图片导演", "video-director": "视频导演",
  "audio-director": "音频导演", reviewer: "审阅", "ops-coordinator": "运营协调", research_agent: "资料研究",
  insight_agent: "洞察", topic_agent: "选题", note_architect_agent: "笔记结构", script_agent: "脚本",
  copy_agent: "文案", storyboard_agent: "分镜", visual_director_agent: "视觉导演", media_agent: "素材",
  image_agent: "图片", layout_agent: "排版", editor_agent: "编辑", publish_agent: "发布", compliance_agent: "合规",
  review_agent: "审阅",
};

export function intentWord(intent: string): string {
  return intentWords[intent] ?? intent;
}

export function roleWord(role: string): string {
  return roleWords[role] ?? role;
}

// A docket's title in the person's words: a completion claim names its role
// by the role's name.
export function docketTitleWord(title: string): string {
  const claim = /^验收 (\S+) 的完成声明$/.exec(title);
  return claim ? `验收${roleWord(claim[1])}的完成声明` : title;
}

// A tool's name as a card heads it: the built-in tools by what they do, an
// MCP server's tool ("mcp__server__tool") by its own name and its server.
const toolWords: Record<string, string> = {
  List: "列出文件", Read: "读取文件", Search: "搜索", Write: "写入文件", Operate: "应用操作", bash: "命令行",
  shell: "命令行", knowledge_glob: "知识库文件", knowledge_grep: "知识库搜索", knowledge_read: "读取知识库",
  mcp: "MCP 工具", profile_doc: "档案文档", query: "查询", resource: "应用资源", runtime_control: "运行控制",
  skill: "技能", tool_search: "查找工具", workflow: "应用命令", confirmation: "批准请求",
};

export function toolNameWord(name: string): string {
  const mcp = /^mcp__(.+?)__(.+)$/.exec(name);
  if (mcp) return `${mcp[2]}（MCP · ${mcp[1]}）`;
  return toolWords[name] ?? name;
}

// A service's failure that came as a transport's or a server's English text,
// in the person's words; null when the text is the app's own (Chinese) or
// nothing here places it. The raw text stays for a disclosure.
const serviceFailureWords: [RegExp, string][] = [
  [/couldn'?t connect|failed to connect|connection refused|could not resolve|couldn'?t resolve|network is unreachable/i,
    "无法连接到服务，请检查网络和服务地址后重试"],
  [/timed? ?out|timeout/i, "请求超时，请稍后重试"],
  [/HTTP 401\b|unauthorized/i, "登录失效，请重新登录"],
  [/HTTP 5\d\d\b|bad gateway|service unavailable/i, "服务暂时不可用，请稍后重试"],
  [/connection reset|empty reply|unexpected eof/i, "网络传输中断，请重试"],
];

export function serviceFailureWord(text: string): string | null {
  if (/[\u4e00-\u9fff]/.test(text)) return null;
  return transportFailureWord(text);
}

// The same words for a text that may carry such a failure after a Chinese
// lead of the app's own ("图片生成请求失败：… HTTP 500 …").
export function transportFailureWord(text: string): string | null {
  for (const [pattern, words] of serviceFailureWords) if (pattern.test(text)) return words;
  return null;
}

// Names the back end keeps in English because files and peers rely on them
// (a stored session title, a source's name, a diagnostic's name), as the
// window shows them, under the product's name.
const productNames: Record<string, string> = {
  "Zarvo Official": "Ovanta 官方",
  "Zarvo Host": "Ovanta 桌面主机",
  "GTK Runtime": "GTK 运行环境",
  "Wander Deep Think": "漫步深度思考",
  "Runtime · shell": "内置工具 · 命令行",
  "Runtime · resource": "内置工具 · 资源读取",
  "Runtime · workflow": "内置工具 · 工作流",
};

export function productNameWord(name: string): string {
  return productNames[name.trim()] ?? name;
}
