// A media job in the person's words wherever it shows: its heading (its title
// or kind and the local time it was asked for), the runtime's fixed English
// texts, and a failure's reason with the raw text kept for a disclosure.
import { millisText } from "../time_text";
import { transportFailureWord } from "../words";

export const kindNames: Record<string, string> = {
  image: "图片", video: "视频", video_sequence: "长视频", audio: "语音", audio_sequence: "语音序列", voice_clone: "声音复刻",
};

// The runtime's fixed English texts in the person's words; a provider's own
// error text stays as it is.
const messageWords: Record<string, string> = {
  "Media generation job accepted": "已受理", "Media generation job requeued": "已重新排队",
  "Media generation job cancellation requested": "已请求取消", "Media generation job cancellation completed": "取消已完成",
  "Media generation job archived": "已归档", "Image generation completed": "图片生成完成",
  "User requested cancellation": "已按你的要求取消", "User archived media job": "已归档",
  "interrupted by restart": "程序重启打断了这次执行", "media job cancelled": "任务已取消",
  "Recovered expired video runtime lease": "已接着执行中断的视频任务",
  "Recovered expired video runtime lease; task remains scheduled": "已接着执行中断的视频任务",
};
const messagePatterns: [RegExp, (m: RegExpMatchArray) => string][] = [
  [/^Image (\d+)\/(\d+) persisted$/, (m) => `第 ${m[1]}/${m[2]} 张已保存`],
  [/^Retrying (.+) after failure$/, () => "失败后重试"],
  [/^(\w+) stage lease expired$/, () => "执行中断，未能按时完成"],
  [/^image worker failed: (.*)$/s, (m) => `图片任务失败：${jobFailureWords(m[1]).words}`],
];

export function messageWord(message: string): string {
  const fixed = messageWords[message];
  if (fixed) return fixed;
  for (const [pattern, word] of messagePatterns) {
    const match = message.match(pattern);
    if (match) return word(match);
  }
  return message;
}

export interface JobNaming {
  kind: string;
  title: string;
  createdAt: string;
}

// "海边的日出 · 2026/12/29 12:30:05"; a job without a title goes by its kind.
export function jobHeading(job: JobNaming): string {
  const name = job.title.trim() || `${kindNames[job.kind] ?? "生成"}任务`;
  const when = millisText(job.createdAt);
  return when && when !== job.createdAt ? `${name} · ${when}` : name;
}

// Failures a provider or the runtime gives in its own words, by what a person
// can do about them.
const mediaFailureWords: [RegExp, string][] = [
  [/reference file is outside the workspace/i, "参考文件不在工作区内，无法使用，请把文件放进工作区后再试"],
  [/requires a configured video provider/i, "还没有配置视频生成服务"],
  [/requires a configured (image|audio|voice|speech) provider/i, "还没有配置对应的生成服务"],
  // A setting the voice clone lacks, named as the person finds it in 设置.
  [/voice clone models are not configured/i, "还没有选择语音合成模型和声音复刻模型，请在“设置”中填写“语音合成模型”后再试"],
  [/voice clone model is not configured/i, "还没有选择声音复刻模型，请在“设置”中填写“声音复刻模型”后再试"],
  [/voice clone target TTS model is not configured/i, "还没有选择语音合成模型，请在“设置”中填写“语音合成模型”后再试"],
  [/voice clone requires an API key/i, "声音服务缺少 API 密钥，请先登录官方账号，或在“设置”中配置声音服务"],
  [/HTTP 429\b|rate limit|too many requests/i, "请求太频繁，请稍后重试"],
  [/HTTP 40[03]\b|HTTP 422\b|content policy|safety/i, "生成服务拒绝了这次请求，请修改描述或参考图后重试"],
];

export interface FailureWords {
  // What the person reads.
  words: string;
  // What the runtime or the provider said, when it says more than the words.
  raw: string | null;
}

// A job's failure: a fixed runtime text in its Chinese form, a classified
// failure in the person's words with the raw text behind it, the app's own
// Chinese text as it is, anything else as a plain failure with its raw text.
export function jobFailureWords(text: string): FailureWords {
  const trimmed = text.trim();
  // The image worker's failure names the provider's: worded, its text kept.
  const worker = trimmed.match(/^image worker failed: (.*)$/s);
  if (worker) {
    const inner = jobFailureWords(worker[1]);
    return { words: `图片任务失败：${inner.words}`, raw: inner.raw };
  }
  const fixed = messageWord(trimmed);
  if (fixed !== trimmed) return { words: fixed, raw: null };
  for (const [pattern, words] of mediaFailureWords) if (pattern.test(trimmed)) return { words, raw: trimmed };
  const transport = transportFailureWord(trimmed);
  if (transport) return { words: transport, raw: trimmed };
  const ownWords = /[\u4e00-\u9fff]/.test(trimmed) && !/Raw response:|[A-Za-z]{4,} [A-Za-z]{4,} [A-Za-z]{4,}/.test(trimmed);
  if (ownWords) return { words: trimmed, raw: null };
  return { words: "生成服务没有完成这次请求", raw: trimmed };
}
