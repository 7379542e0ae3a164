// The Wander view ("漫步"): a random or guided draw of material cards with
// their index readiness, one idea or three, the run's steps as they happen
// with 取消, the idea or the issues of a rejected answer, and the history.
// Everything from the material or the model is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { Field } from "../../components/field";
import { members } from "../channel_call";
import { shownSourceName } from "../knowledge/source_names";
import { useLiveStore } from "../live_store";
import { spacesStore } from "../spaces/space_store";
import {
  brainstorm, cancelBrainstorm, deleteHistory, drawGuided, drawRandom, loadHistory, removeCard, setMultiChoice,
  showHistoryEntry, startWanderEvents, tooFewText, wanderStore, type WanderCard, type WanderIdea, type WanderState,
} from "./wander_store";
import { localDateTime } from "../time_text";
import "./wander.css";

const readinessWords: Record<string, string> = {
  ready: "已索引",
  not_indexed: "未索引",
  indexing: "索引中",
  failed: "索引失败",
};

const typeWords: Record<string, string> = { note: "笔记", video: "视频" };

// A registered folder's card: the model reads it as a note, the person as
// the 文档源 it is, named as 知识库 names it, with what it holds; its path
// is 知识库's to show.
const isDocumentSource = (card: WanderCard) => members(members(card.raw).meta).sourceType === "document";
const cardContent = (card: WanderCard) =>
  isDocumentSource(card) ? card.content.split("\n").filter((line) => !line.startsWith("文档源：")).join("\n") : card.content;

function Card({ card, n, state }: { card: WanderCard; n: number; state: WanderState }) {
  const spaces = useLiveStore(spacesStore);
  const document = isDocumentSource(card);
  return (
    <li class="wander-card" data-card={card.id}>
      <div class="wander-card-head">
        <span class="wander-card-number">{n}</span>
        <span class="wander-card-title">{document ? shownSourceName(card.title, spaces) : card.title}</span>
        <span class="muted wander-card-kind">{document ? "文档源" : typeWords[card.type] ?? card.type}</span>
        <span class={`wander-badge wander-badge-${card.status || "unknown"}`}>{readinessWords[card.status] ?? "未知"}</span>
      </div>
      <p class="muted wander-card-content">{cardContent(card).slice(0, 160)}</p>
      <button type="button" disabled={state.running} onClick={() => removeCard(card.id)}>移出本轮</button>
    </li>
  );
}

// The cards an idea draws on, named by their titles (the model counts them from 1).
function connectionText(connections: number[], cards: WanderCard[]): string {
  return connections.map((n) => (cards[n - 1] ? `《${cards[n - 1].title || `第 ${n} 张`}》` : `第 ${n} 张`)).join("、");
}

function Idea({ idea, index, many, cards }: { idea: WanderIdea; index: number; many: boolean; cards: WanderCard[] }) {
  return (
    <div class="wander-idea">
      <h4>{many ? `候选 ${index + 1}：` : ""}<span class="wander-idea-title">{idea.title || "（没有标题）"}</span></h4>
      <p class="wander-idea-direction">{idea.direction}</p>
      <dl class="wander-frame">
        <dt>目标读者</dt><dd>{idea.frame.targetReader}</dd>
        <dt>核心矛盾</dt><dd>{idea.frame.coreTension}</dd>
        <dt>叙事角度</dt><dd>{idea.frame.angle}</dd>
        <dt>素材切入点</dt><dd>{idea.frame.materialEntry}</dd>
      </dl>
      {idea.connections.length > 0 && <p class="muted wander-connections">用到的素材：{connectionText(idea.connections, cards)}</p>}
    </div>
  );
}

function Draw({ state }: { state: WanderState }) {
  const [topic, setTopic] = useState("");
  const [count, setCount] = useState("3");
  const anchor = state.cards[0] ?? null;
  return (
    <section class="wander-draw">
      <div class="wander-actions">
        <button type="button" disabled={state.drawing || state.running} onClick={() => void drawRandom()}>随机抽取素材</button>
      </div>
      <div class="wander-guided">
        <Field label="方向（可选）"><input type="text" value={topic} onInput={(e) => setTopic(e.currentTarget.value)} /></Field>
        <Field label="数量"><input type="number" min={1} max={6} value={count} onInput={(e) => setCount(e.currentTarget.value)} /></Field>
        <button type="button" disabled={state.drawing || state.running}
                onClick={() => void drawGuided(topic, Number.parseInt(count, 10) || 3, null)}>按方向抽取</button>
        <button type="button" disabled={state.drawing || state.running || anchor === null}
                onClick={() => void drawGuided(topic, Number.parseInt(count, 10) || 3, anchor)}>以第 1 张为锚点扩展</button>
      </div>
      {state.drawing && <p class="muted">正在抽取…</p>}
      {state.drawNotice && <p class="error">{state.drawNotice}</p>}
      {state.drawWarning && <p class="wander-warning">{state.drawWarning}</p>}
      {state.tooFew && (
        <p class="wander-too-few">{tooFewText} <a href="#knowledge">去知识库采集</a></p>
      )}
    </section>
  );
}

// The run's fixed step texts that speak of the program's inner parts, in the
// person's words; any other text as it came.
const stepDetailWords: Record<string, string> = {
  "本轮素材与宿主预读摘录已准备完成。": "本轮素材已读好，摘录已准备完成。",
  "正在启动漫步 Agent，并基于已读取的关键素材生成最终选题。": "正在根据读到的关键素材生成选题。",
};
const stepDetailWord = (detail: string) => stepDetailWords[detail] ?? detail;

function Run({ state }: { state: WanderState }) {
  return (
    <section class="wander-run">
      <div class="wander-actions">
        <label class="wander-check">
          <input type="checkbox" checked={state.multiChoice} disabled={state.running}
                 onChange={(e) => setMultiChoice(e.currentTarget.checked)} />给出三个候选
        </label>
        <button type="button" disabled={state.running || state.cards.length < 3} onClick={() => void brainstorm()}>
          {state.running ? "漫步中…" : "开始漫步"}
        </button>
        {state.running && <button type="button" class="reject" disabled={!state.sessionId} onClick={cancelBrainstorm}>取消</button>}
      </div>
      {state.steps.length > 0 && (
        <ol class="wander-steps">
          {state.steps.map((step) => (
            <li key={step.stepIndex} class={`wander-step wander-step-${step.status}`} data-phase={step.phase}>
              <strong>{step.title}</strong> <span class="muted wander-step-detail">{stepDetailWord(step.detail)}</span>
            </li>
          ))}
        </ol>
      )}
      {state.error && <p class="error wander-error">{state.error}</p>}
      {state.issues.length > 0 && (
        <ul class="wander-issues">{state.issues.map((i, k) => <li key={k}>{i.message}</li>)}</ul>
      )}
      {state.result && (
        <div class="wander-result">
          {state.result.ideas.map((idea, i) => <Idea key={i} idea={idea} index={i} many={state.result!.ideas.length > 1} cards={state.cards} />)}
          {state.result.thinking.length > 0 && (
            <details><summary>思考过程</summary><ul>{state.result.thinking.map((t, i) => <li key={i}>{t}</li>)}</ul></details>
          )}
        </div>
      )}
    </section>
  );
}

function History({ state }: { state: WanderState }) {
  return (
    <section class="wander-history">
      <h3>历史记录</h3>
      {state.historyError && <p class="error">{state.historyError}</p>}
      {state.history.length === 0 && <p class="muted">还没有漫步记录。</p>}
      <ul>
        {state.history.map((h) => (
          <li key={h.id} data-history={h.id}>
            <button type="button" class="wander-history-open" onClick={() => showHistoryEntry(h)}>
              {h.result?.ideas[0]?.title || "（没有标题）"}
              <span class="muted"> · {h.createdAt ? localDateTime(h.createdAt) : ""}</span>
            </button>
            <button type="button" onClick={() => void deleteHistory(h.id)}>删除</button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function WanderView() {
  const state = useLiveStore(wanderStore);
  return (
    <div class="wander-view">
      <div class="wander-main">
        <h2>漫步</h2>
        <Draw state={state} />
        <ol class="wander-cards">
          {state.cards.map((card, i) => <Card key={card.id || i} card={card} n={i + 1} state={state} />)}
        </ol>
        <Run state={state} />
      </div>
      <History state={state} />
    </div>
  );
}

export function renderWander(root: HTMLElement): () => void {
  root.replaceChildren();
  startWanderEvents();
  render(<WanderView />, root);
  void loadHistory();
  return () => render(null, root);
}
