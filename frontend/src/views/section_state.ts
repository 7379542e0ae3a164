// The notices and busy marks of the parts of a live view, and one channel
// call made for a part: the part shows as busy while the call runs, and a
// refusal is kept as that part's notice, shown as the back end wrote it.
// `run` clears the part's earlier notice as the call starts; `call` keeps it
// until the call's own outcome replaces it (a refresh that follows a change
// leaves the change's notice standing). `attempt` is `call` for work of
// more than one step: it may throw a text of its own as its refusal;
// `attemptWithLead` is `attempt` whose refusal shows a Chinese lead (such as
// "无法生成：") before the back end's text.
import { callChannel, errorText } from "./channel_call";
import type { LiveStore } from "./live_store";

export interface Notice {
  text: string;
  error: boolean;
}

export interface SectionState<S extends string> {
  notices: Partial<Record<S, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export interface SectionActions<S extends string, T extends SectionState<S>> {
  change(edit: (state: T) => Partial<T>): void;
  notify(section: S, text: string, error?: boolean): void;
  clearNotice(section: S): void;
  setBusy(action: string, busy: boolean): void;
  // Each answers the reply (the work's answer), or null when it failed (its
  // text is then the notice).
  run(section: S, action: string, channel: string, payload?: unknown): Promise<unknown>;
  call(section: S, action: string, channel: string, payload?: unknown): Promise<unknown>;
  attempt<R>(section: S, action: string, work: () => Promise<R>): Promise<R | null>;
}

export function sectionActions<S extends string, T extends SectionState<S>>(store: LiveStore<T>): SectionActions<S, T> {
  const change = (edit: (state: T) => Partial<T>) => store.update((state) => ({ ...state, ...edit(state) }));
  const notify = (section: S, text: string, error = false) =>
    change((state) => ({ notices: { ...state.notices, [section]: { text, error } } }) as Partial<T>);
  const clearNotice = (section: S) =>
    change((state) => {
      const notices = { ...state.notices };
      delete notices[section];
      return { notices } as Partial<T>;
    });
  const setBusy = (action: string, busy: boolean) =>
    change((state) => ({ busy: { ...state.busy, [action]: busy } }) as Partial<T>);
  const attempt = async <R>(section: S, action: string, work: () => Promise<R>): Promise<R | null> => {
    setBusy(action, true);
    try {
      return await work();
    } catch (error) {
      notify(section, errorText(error), true);
      return null;
    } finally {
      setBusy(action, false);
    }
  };
  const call = (section: S, action: string, channel: string, payload?: unknown): Promise<unknown> =>
    attempt(section, action, () => callChannel(channel, payload));
  const run = (section: S, action: string, channel: string, payload?: unknown): Promise<unknown> => {
    clearNotice(section);
    return call(section, action, channel, payload);
  };
  return { change, notify, clearNotice, setBusy, run, call, attempt };
}

export function attemptWithLead<S extends string, T extends SectionState<S>, R>(
  actions: SectionActions<S, T>, section: S, action: string, lead: string, work: () => Promise<R>,
): Promise<R | null> {
  actions.clearNotice(section);
  return actions.attempt(section, action, async () => {
    try {
      return await work();
    } catch (error) {
      throw lead + errorText(error);
    }
  });
}
