// The imported creator platform accounts as the view 平台账号 shows them:
// the catalog's list, the three platform bindings, the open account's detail
// and the address a capture client sends its imports to. It outlives the
// view; while the view is open, "accounts:changed" reads the list and the
// open account again, so a batch arriving meanwhile shows at once.
import { listen } from "../../bridge";
import { callChannel, members, numberOf, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import { mainPlatforms } from "../words";

export type Section = "list" | "detail";

export interface AccountRow {
  id: string;
  platform: string;
  username: string;
  platformUserId: string;
  postCount: number;
  mediaCount: number;
  commentCount: number;
  lastImportedAt: string;
  lastLearnedAt: string;
}

export interface Binding {
  platform: string;
  bound: boolean;
  username: string;
}

export interface PostRow {
  id: string;
  title: string;
  date: string;
  url: string;
  // "pending", "failed", "ready", or empty for a post that needs no transcript.
  transcript: string;
}

export interface MediaRow {
  id: string;
  kind: string;
  url: string;
  postId: string;
}

export interface CommentRow {
  id: string;
  author: string;
  text: string;
  postId: string;
}

export interface Candidate {
  text: string;
  kind: string;
  synced: boolean;
}

export interface AccountDetail {
  account: AccountRow;
  posts: PostRow[];
  media: MediaRow[];
  comments: CommentRow[];
  learningStatus: string;
  pending: number;
  failed: number;
  creatorProfile: string;
  writingStyleSkill: string;
  candidates: Candidate[];
  folder: string;
  // The account's files the app did not read, each with why (a link in a
  // file's place, a pipe, a file too large), as the back end words it.
  leftOut: LeftOutFile[];
}

export interface LeftOutFile {
  // The file's place in the account folder ("posts/note-1.json").
  file: string;
  reason: string;
}

export interface PlatformAccountsState extends SectionState<Section> {
  accounts: AccountRow[];
  bindings: Binding[];
  openId: string | null;
  detail: AccountDetail | null;
  apiAddress: string;
  loaded: boolean;
}

export const platformAccountsStore = liveStore<PlatformAccountsState>({
  notices: {}, busy: {}, accounts: [], bindings: [], openId: null, detail: null, apiAddress: "", loaded: false,
});
const actions = sectionActions<Section, PlatformAccountsState>(platformAccountsStore);

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function accountRow(value: unknown): AccountRow {
  const a = members(value);
  return {
    id: textOf(a.id), platform: textOf(a.platform), username: textOf(a.username),
    platformUserId: textOf(a.platformUserId), postCount: numberOf(a.postCount), mediaCount: numberOf(a.mediaCount),
    commentCount: numberOf(a.commentCount), lastImportedAt: textOf(a.lastImportedAt),
    lastLearnedAt: textOf(a.lastLearnedAt),
  };
}

function readDetail(answer: unknown): AccountDetail {
  const d = members(answer);
  const learning = members(d.learningState);
  return {
    account: accountRow(d.account),
    posts: listOf(d.posts).map((value) => {
      const p = members(value);
      return { id: textOf(p.id), title: textOf(p.title), url: textOf(p.url),
               date: textOf(p.publishedAt) || textOf(p.capturedAt) || textOf(p.updatedAt),
               transcript: textOf(p.transcriptionState) };
    }),
    media: listOf(d.media).map((value) => {
      const m = members(value);
      return { id: textOf(m.id), kind: textOf(m.kind), url: textOf(m.url) || textOf(m.localPath), postId: textOf(m.postId) };
    }),
    comments: listOf(d.comments).map((value) => {
      const c = members(value);
      return { id: textOf(c.id), author: textOf(c.author), text: textOf(c.text), postId: textOf(c.postId) };
    }),
    learningStatus: textOf(learning.status),
    pending: numberOf(learning.pendingVideoTranscriptions),
    failed: numberOf(learning.failedVideoTranscriptions),
    creatorProfile: textOf(d.creatorProfile),
    writingStyleSkill: textOf(d.writingStyleSkill),
    candidates: listOf(members(d.memoryCandidates).candidates).map((value) => {
      const c = members(value);
      return { text: textOf(c.text), kind: textOf(c.kind), synced: textOf(c.status) === "synced" };
    }),
    folder: textOf(members(d.artifactPaths).root),
    leftOut: listOf(d.leftOut).map((value) => {
      const f = members(value);
      return { file: textOf(f.file), reason: textOf(f.reason) };
    }),
  };
}

// Reads started later win: a batch's event can start a read while an earlier
// one is still answering, and the earlier answer must not replace the newer.
let listReads = 0;
let detailReads = 0;

async function loadList(): Promise<void> {
  const read = ++listReads;
  const list = members(await actions.call("list", "list", "accounts:list"));
  const health = members(await actions.call("list", "health", "accounts:health"));
  if (read !== listReads) return;
  const bound = members(health.platformAccounts);
  const bindings = mainPlatforms.map((platform) => {
    const b = members(bound[platform]);
    return { platform, bound: b.bound === true, username: textOf(b.username) };
  });
  actions.change(() => ({ accounts: listOf(list.accounts).map(accountRow), bindings, loaded: true }));
}

async function loadAddress(): Promise<void> {
  try {
    const view = members(await callChannel("assistant:daemon-status"));
    const host = textOf(view.host) || "127.0.0.1";
    const port = typeof view.port === "number" ? view.port : 0;
    actions.change(() => ({ apiAddress: port > 0 ? `http://${host}:${port}/api/accounts` : "/api/accounts" }));
  } catch {
    actions.change(() => ({ apiAddress: "/api/accounts" }));
  }
}

async function loadDetail(id: string): Promise<void> {
  const read = ++detailReads;
  const answer = await actions.call("detail", "detail", "accounts:get", { accountId: id });
  if (answer === null || read !== detailReads || platformAccountsStore.get().openId !== id) return;
  actions.change(() => ({ detail: readDetail(answer) }));
}

let open = false;
let following = false;

function follow(): void {
  if (following) return;
  following = true;
  listen("accounts:changed", (payload) => {
    if (!open) return;
    void loadList();
    const openId = platformAccountsStore.get().openId;
    if (openId && textOf(members(payload).accountId) === openId) void loadDetail(openId);
  });
}

export function openPlatformAccounts(): void {
  open = true;
  follow();
  void loadList();
  void loadAddress();
  const openId = platformAccountsStore.get().openId;
  if (openId) void loadDetail(openId);
}

export function closePlatformAccounts(): void {
  open = false;
}

export function showAccount(id: string): void {
  actions.change(() => ({ openId: id, detail: null }));
  void loadDetail(id);
}

export function refreshAccounts(): void {
  void loadList();
  const openId = platformAccountsStore.get().openId;
  if (openId) void loadDetail(openId);
}

export function openAccountFolder(path: string): Promise<unknown> {
  return actions.run("detail", "folder", "app:open-path", { path });
}
