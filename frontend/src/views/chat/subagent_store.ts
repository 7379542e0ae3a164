// What the 子代理 panel does: 停止 ends the whole spawn through the chat's
// cancel of the session that runs it (every child is ended as a user cancel
// of its own session), and a child's confirmation is answered as the chat's
// are. Each panel's notice and busy marks live here, by the parent session.
import { sendChannel } from "../../bridge";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import { changeSession } from "./chat_store";
import { chooseChildApproval } from "./subagent_session";

// A section per parent session: `spawn:<sessionId>`.
type Section = string;
export type SubagentPanelState = SectionState<Section>;

export const subagentPanelStore = liveStore<SubagentPanelState>({ notices: {}, busy: {} });

const { attempt } = sectionActions<Section, SubagentPanelState>(subagentPanelStore);

export const spawnSection = (sessionId: string) => `spawn:${sessionId}`;

export async function stopSpawn(sessionId: string): Promise<void> {
  await attempt(spawnSection(sessionId), `stop:${sessionId}`, () => sendChannel("chat:cancel", { sessionId }));
}

export async function answerChildApproval(sessionId: string, childSessionId: string, callId: string,
                                          confirmed: boolean): Promise<void> {
  changeSession(sessionId, (session) => chooseChildApproval(session, childSessionId, callId, confirmed));
  const sent = await attempt(spawnSection(sessionId), `approve:${callId}`, async () => {
    await sendChannel("chat:confirm-tool", { callId, confirmed });
    return true;
  });
  if (sent === null) changeSession(sessionId, (session) => chooseChildApproval(session, childSessionId, callId, undefined));
}
