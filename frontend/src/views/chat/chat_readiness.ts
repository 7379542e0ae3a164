// Whether the chat's model route waits for the official sign-in, as the back
// end's readiness says. The chat view shows a way to the account view while
// it does. It outlives the view, like the chat sessions.
import { invokeChannel, listen } from "../../bridge";
import { members } from "../channel_call";
import { liveStore } from "../live_store";
import { signInRequired } from "./chat_session";

export interface ChatReadiness {
  signInNeeded: boolean;
}

export const chatReadinessStore = liveStore<ChatReadiness>({ signInNeeded: false });

// The newest ask; an answer to an older one, or one overtaken by an
// announcement, is dropped so a late answer cannot bring an old state back.
let lastAsk = 0;
let answered = 0;
let listening = false;

// The sign-in is offered when the route waits for it, and whenever the chat
// is not ready while the official account is signed out (a fresh home has
// no model at all, and signing in is the way to one).
function apply(readiness: unknown): void {
  const body = members(readiness);
  const signInNeeded = body.reason === signInRequired || (body.ready === false && body.officialLoggedIn === false);
  if (chatReadinessStore.get().signInNeeded !== signInNeeded) chatReadinessStore.update(() => ({ signInNeeded }));
}

// A failed ask leaves what is shown: it says nothing about the sign-in.
export function askChatReadiness(): void {
  const ask = ++lastAsk;
  invokeChannel("llm-readiness:get-state").then((readiness) => {
    if (ask !== lastAsk || ask <= answered) return;
    answered = ask;
    apply(readiness);
  }, () => {});
}

export function startChatReadinessEvents(): void {
  if (listening) return;
  listening = true;
  // Every evaluation is announced with its result, the asks' own included,
  // so the announcement is taken as it is: asking again would announce again.
  listen("llm-readiness:state-changed", (readiness) => {
    answered = lastAsk;
    apply(readiness);
  });
  listen("auth:state-changed", askChatReadiness);
  listen("settings:updated", askChatReadiness);
}
