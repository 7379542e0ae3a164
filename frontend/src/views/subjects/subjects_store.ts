// The subject library as the Subjects view shows it: the visible subjects
// and categories, the search, and the channels that change them. Every
// refusal is kept as the notice of the part that asked, as the back end
// wrote it.
import { callChannel, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface Attribute { key: string; value: string }
export interface Sku { id: string; name: string; attributes: Attribute[] }
export interface Subject {
  id: string;
  name: string;
  categoryId: string | null;
  description: string;
  tags: string[];
  attributes: Attribute[];
  imagePaths: string[];
  absoluteImagePaths: string[];
  voicePath: string | null;
  videoPath: string | null;
  voiceScript: string;
  brandId: string | null;
  skus: Sku[];
}
export interface Category { id: string; name: string }

// A notice per part: "list", "form", "categories".
export interface SubjectsState extends SectionState<string> {
  subjects: Subject[];
  categories: Category[];
  query: string;
  categoryFilter: string;
}

export const subjectsStore = liveStore<SubjectsState>({
  subjects: [], categories: [], query: "", categoryFilter: "", notices: {}, busy: {},
});

const attributes = (value: unknown): Attribute[] =>
  Array.isArray(value) ? value.map((a) => ({ key: textOf(members(a).key), value: textOf(members(a).value) })) : [];
const optionalText = (value: unknown): string | null => (typeof value === "string" ? value : null);

function readSubject(value: unknown): Subject {
  const s = members(value);
  return {
    id: textOf(s.id), name: textOf(s.name), categoryId: optionalText(s.categoryId), description: textOf(s.description),
    tags: textsOf(s.tags), attributes: attributes(s.attributes), imagePaths: textsOf(s.imagePaths),
    absoluteImagePaths: textsOf(s.absoluteImagePaths), voicePath: optionalText(s.voicePath),
    videoPath: optionalText(s.videoPath), voiceScript: textOf(s.voiceScript), brandId: optionalText(s.brandId),
    skus: Array.isArray(s.skus)
      ? s.skus.map((k) => ({ id: textOf(members(k).id), name: textOf(members(k).name), attributes: attributes(members(k).attributes) }))
      : [],
  };
}

const { notify, attempt } = sectionActions<string, SubjectsState>(subjectsStore);

// Whether the work was done; the text it answers becomes the part's notice.
async function run(section: string, key: string, work: () => Promise<string | null>): Promise<boolean> {
  const done = await attempt(section, key, async () => {
    const text = await work();
    if (text !== null) notify(section, text);
    return true;
  });
  return done === true;
}

export async function refresh(): Promise<void> {
  await run("list", "list", async () => {
    const state = subjectsStore.get();
    const [list, categories] = await Promise.all([
      callChannel("subjects:search", { query: state.query, categoryId: state.categoryFilter || undefined }),
      callChannel("subjects:categories:list"),
    ]);
    const subjects = Array.isArray(members(list).subjects) ? (members(list).subjects as unknown[]).map(readSubject) : [];
    const cats = Array.isArray(members(categories).categories)
      ? (members(categories).categories as unknown[]).map((c) => ({ id: textOf(members(c).id), name: textOf(members(c).name) }))
      : [];
    subjectsStore.update((s) => ({ ...s, subjects, categories: cats, notices: { ...s.notices, list: undefined } }));
    return null;
  });
}

export function setSearch(query: string, categoryFilter: string): Promise<void> {
  subjectsStore.update((s) => ({ ...s, query, categoryFilter }));
  return refresh();
}

export const saveSubject = (editing: boolean, payload: Record<string, unknown>) =>
  run("form", "save", async () => {
    await callChannel(editing ? "subjects:update" : "subjects:create", payload);
    await refresh();
    return editing ? "已保存修改" : "已创建";
  });

export const deleteSubject = (id: string) =>
  run("list", `delete:${id}`, async () => {
    await callChannel("subjects:delete", { id });
    await refresh();
    return "已删除";
  });

export const createCategory = (name: string) =>
  run("categories", "category", async () => {
    await callChannel("subjects:categories:create", { name });
    await refresh();
    return `已创建分类“${name.trim()}”`;
  });

export const renameCategory = (id: string, name: string) =>
  run("categories", `category:${id}`, async () => {
    await callChannel("subjects:categories:update", { id, name });
    await refresh();
    return "已重命名";
  });

export const deleteCategory = (id: string) =>
  run("categories", `category:${id}`, async () => {
    await callChannel("subjects:categories:delete", { id });
    await refresh();
    return "已删除分类";
  });

export const categoryName = (state: SubjectsState, id: string | null) =>
  state.categories.find((c) => c.id === id)?.name.trim() ?? "";
