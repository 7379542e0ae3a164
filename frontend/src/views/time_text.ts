// Times as the window shows them: the local clock in the window's language,
// 24 hours, whatever the system's own locale would write.
const zh = "zh-CN";

export function localDateTime(millis: number): string {
  return new Date(millis).toLocaleString(zh, { hour12: false });
}

export function localTime(millis: number): string {
  return new Date(millis).toLocaleTimeString(zh, { hour12: false });
}

// A decimal millisecond text as local date and time; any other text as it is.
export function millisText(text: string, clock: (millis: number) => string = localDateTime): string {
  const millis = Number(text);
  return /^\d+$/.test(text.trim()) && Number.isFinite(millis) && millis > 0 ? clock(millis) : text;
}
