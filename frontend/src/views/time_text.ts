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

// A stored time, decimal milliseconds or an ISO date text, as local date and
// time; any other text as it is.
export function storedTimeText(text: string): string {
  if (/^\d+$/.test(text.trim())) return millisText(text);
  const millis = /^\d{4}-\d{2}-\d{2}T/.test(text.trim()) ? Date.parse(text) : Number.NaN;
  return Number.isFinite(millis) ? localDateTime(millis) : text;
}

// A version named "<kind>-v<n>-<millis>" (as "member-skill-v1-1798508187315")
// as "第 n 版 · <local time>"; any other text as it is.
export function versionText(version: string): string {
  const found = /-v(\d+)-(\d{12,14})$/.exec(version);
  return found ? `第 ${found[1]} 版 · ${localDateTime(Number(found[2]))}` : version;
}
