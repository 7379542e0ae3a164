// The 公众号 section: bind a WeChat official account by its AppID and app
// secret (a password field; the secret is never shown again), its name and
// whether it becomes the current one, the bound accounts with the current
// one marked, and 解绑.
import { useState } from "preact/hooks";
import { Field } from "../../components/field";
import { useLiveStore } from "../live_store";
import { bindAccount, unbindAccount, wechatOfficialStore } from "./wechat_official_store";

export function WechatOfficialSectionView() {
  const state = useLiveStore(wechatOfficialStore);
  const [appId, setAppId] = useState("");
  const [secret, setSecret] = useState("");
  const [name, setName] = useState("");
  const [setActive, setSetActive] = useState(true);
  const notice = state.notices.wechat;
  return (
    <section class="account-wechat-official">
      <h3>公众号</h3>
      {state.bindings.length === 0 ? <p class="muted">（还没有绑定公众号）</p> : (
        <ul>
          {state.bindings.map((binding) => (
            <li key={binding.id} class={binding.active ? "current" : ""} data-binding={binding.appId}>
              <span class="account-key-name">{binding.name}</span>
              <code>{binding.appId}</code>
              {binding.active && <span class="account-key-badge">当前</span>}
              {binding.verifiedAt !== "" && <span class="muted">验证于 {binding.verifiedAt}</span>}
              <button type="button" disabled={state.busy[`unbind-${binding.id}`] === true}
                      onClick={() => void unbindAccount(binding.id)}>解绑</button>
            </li>
          ))}
        </ul>
      )}
      <form onSubmit={(event) => {
        event.preventDefault();
        void bindAccount(appId, secret, name, setActive).then((bound) => {
          // The secret leaves the form whatever happened; a refused AppID stays to be mended.
          setSecret("");
          if (bound) { setAppId(""); setName(""); }
        });
      }}>
        <Field label="AppID"><input type="text" aria-label="AppID" value={appId} onInput={(e) => setAppId(e.currentTarget.value)} /></Field>
        <Field label="AppSecret">
          <input type="password" aria-label="AppSecret" value={secret} autocomplete="off"
                 onInput={(e) => setSecret(e.currentTarget.value)} />
        </Field>
        <Field label="名称（可选）"><input type="text" aria-label="公众号名称" value={name} onInput={(e) => setName(e.currentTarget.value)} /></Field>
        <label class="account-row"><input type="checkbox" checked={setActive} onChange={(e) => setSetActive(e.currentTarget.checked)} />设为当前</label>
        <div class="account-row"><button type="submit" disabled={state.busy.bind === true}>绑定公众号</button></div>
      </form>
      {notice && <p class={`account-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>}
    </section>
  );
}
