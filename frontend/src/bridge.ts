// The page's side of the window commands and back-end events.
interface ZarvoBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __zarvo?: ZarvoBridge;
    // The spaces list the page's first script asked for (public/first-call.js).
    __zarvoFirstSpaces?: Promise<unknown>;
  }
}

const missing = "窗口桥接不可用";

export function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = window.__zarvo;
  return bridge ? bridge.invoke(command, args) : Promise.reject(missing);
}

// A channel of the back end, through `ipc_invoke`.
export function invokeChannel(channel: string, payload?: unknown): Promise<unknown> {
  return invoke("ipc_invoke", payload === undefined ? { channel } : { channel, payload });
}

// A chat turn channel, through `ipc_send`: the chat sends answer null at once
// and report the rest of the turn as events.
export function sendChannel(channel: string, payload?: unknown): Promise<unknown> {
  return invoke("ipc_send", payload === undefined ? { channel } : { channel, payload });
}

export function listen(event: string, callback: (payload: unknown) => void): () => void {
  const bridge = window.__zarvo;
  return bridge ? bridge.listen(event, callback) : () => {};
}
