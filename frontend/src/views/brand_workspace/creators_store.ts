// The product video creators as the 达人 tab shows them: the list, a
// persona planned from the form, a character sheet drawn for it, the save
// and the delete. Refusals are kept as the tab's notice.
import { callChannel, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import type { AssetRef } from "./brand_workspace_store";

export interface Creator {
  id: string; name: string; gender: string; ageRange: string; appearance: string; bodyType: string;
  region: string; country: string; details: string; persona: unknown; assets: AssetRef[];
}

export interface CreatorsState extends SectionState<"creators" | "form"> {
  creators: Creator[];
  persona: Record<string, unknown> | null;
  sheet: { source: string; previewUrl: string } | null;
}

export const creatorsStore = liveStore<CreatorsState>({ creators: [], persona: null, sheet: null, notices: {}, busy: {} });
const { attempt, notify } = sectionActions<"creators" | "form", CreatorsState>(creatorsStore);

const optional = (value: unknown) => (typeof value === "string" ? value : "");

function readCreator(value: unknown): Creator {
  const c = members(value);
  return {
    id: textOf(c.id), name: textOf(c.name), gender: textOf(c.gender), ageRange: textOf(c.ageRange),
    appearance: textOf(c.appearance), bodyType: textOf(c.bodyType), region: optional(c.region),
    country: optional(c.country), details: optional(c.details), persona: c.persona,
    assets: Array.isArray(c.assets)
      ? c.assets.map((r) => ({ id: textOf(members(r).id), path: textOf(members(r).path), role: textOf(members(r).role) }))
      : [],
  };
}

export async function refreshCreators(): Promise<void> {
  await attempt("creators", "refresh", async () => {
    const list = members(await callChannel("brand-workspace:video-creators:list")).creators;
    creatorsStore.update((s) => ({ ...s, creators: Array.isArray(list) ? list.map(readCreator) : [] }));
  });
}

export async function planCreator(form: Record<string, unknown>): Promise<void> {
  const done = await attempt("form", "plan", async () => {
    const answer = members(await callChannel("brand-workspace:video-creator:plan", form));
    const persona = members(answer.persona);
    creatorsStore.update((s) => ({ ...s, persona }));
    return typeof answer.fallbackReason === "string" ? "模型不可用，已按本地默认生成人设" : "人设已生成";
  });
  if (done) notify("form", done);
}

export async function drawCharacterSheet(form: Record<string, unknown>): Promise<void> {
  const done = await attempt("form", "sheet", async () => {
    const answer = members(await callChannel("brand-workspace:video-creator:character-sheet",
      { ...form, persona: creatorsStore.get().persona ?? {} }));
    const image = members(answer.image);
    creatorsStore.update((s) => ({ ...s, sheet: { source: textOf(image.source), previewUrl: textOf(image.previewUrl) } }));
    return true;
  });
  if (done) notify("form", "设定图已生成");
}

// A saved creator took the drawn sheet; the next one starts without it.
export function clearCharacterSheet(): void {
  creatorsStore.update((s) => ({ ...s, sheet: null }));
}

export async function saveCreator(payload: Record<string, unknown>): Promise<boolean> {
  const done = await attempt("form", "save", async () => {
    try {
      await callChannel("brand-workspace:video-creator:generate", payload);
    } catch (error) {
      throw new Error(`保存失败：${error instanceof Error ? error.message : String(error)}`);
    }
    await refreshCreators();
    return true;
  });
  if (done) notify("form", "达人已保存");
  return done === true;
}

export async function deleteCreator(id: string): Promise<void> {
  await attempt("creators", `delete:${id}`, async () => {
    await callChannel("brand-workspace:video-creator:delete", { id });
    await refreshCreators();
  });
}
