// The account view ("账号"): the official service's address, the sign-in
// with an SMS code (or a registration) or a WeChat QR code, and, once signed
// in, the user, the points, 充值 (products, orders, payments and call
// records), the notifications, the official models, the account's API keys
// and the bound WeChat official accounts. Everything the
// service sends is shown as text. A key's full text is shown once, right
// after it was created.
import { render } from "preact";
import { useState } from "preact/hooks";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  accountStore, createApiKey, forgetCreatedKey, forgetRefusals, onAccountSignedIn, openAccount, refreshAccount, saveAddress, sendSmsCode,
  setCurrentApiKey, signIn, signOut, switchRealm, type AccountState, type Section,
} from "./account_store";
import {
  formatPoints, isSignedIn, modelLabel, pointsBalance, readApiKey, statusLabel, userName,
} from "./account_values";
import { serviceFailureWord } from "../words";
import { closeBilling, openBilling } from "./billing_store";
import { BillingSectionView } from "./billing_section";
import { loadNotifications } from "./notifications_store";
import { NotificationsSectionView } from "./notifications_section";
import { loadBindings } from "./wechat_official_store";
import { WechatOfficialSectionView } from "./wechat_official_section";
import { closeWechatLogin } from "./wechat_login_store";
import { WechatLoginView } from "./wechat_login";
import "./account.css";

// A failure in the person's words, what the service or the network said behind 详情.
function FailureText({ text, className }: { text: string; className: string }) {
  const worded = serviceFailureWord(text);
  if (!worded) return <p class={className}>{text}</p>;
  return (
    <div class={className}>
      <span class="account-failure-words">{worded}</span>
      <details class="account-failure-detail"><summary>详情</summary><pre>{text}</pre></details>
    </div>
  );
}

function NoticeLine({ state, section }: { state: AccountState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  if (notice.error) return <FailureText text={notice.text} className="account-notice error" />;
  return <p class="account-notice muted">{notice.text}</p>;
}

function AddressForm({ state }: { state: AccountState }) {
  const [draft, setDraft] = useDraft(state.address);
  return (
    <section class="account-address">
      <h3>服务地址</h3>
      <form onSubmit={(event) => {
        event.preventDefault();
        const stored = state.address;
        void saveAddress(draft).then((saved) => { if (!saved) setDraft(stored); });
      }}>
        <input type="text" aria-label="服务地址" value={draft} placeholder="留空使用所选账号区的官方地址"
               onInput={(event) => setDraft(event.currentTarget.value)} />
        <button type="submit" disabled={state.busy["save-address"] === true}>保存地址</button>
      </form>
      <p class="muted account-hint">只接受 https 地址，或本机的 http://127.0.0.1。</p>
      <NoticeLine state={state} section="address" />
    </section>
  );
}

function RealmChoice({ state, signedIn }: { state: AccountState; signedIn: boolean }) {
  return (
    <section class="account-realm">
      <h3>账号区</h3>
      <select aria-label="账号区" value={state.realm} disabled={signedIn || state.busy.realm === true}
              onChange={(event) => void switchRealm(event.currentTarget.value)}>
        {state.realms.map((realm) => <option key={realm.id} value={realm.id}>{realm.label}</option>)}
      </select>
      {signedIn && <p class="muted account-hint">退出登录后才能切换账号区。</p>}
      <NoticeLine state={state} section="realm" />
    </section>
  );
}

function SignInForm({ state }: { state: AccountState }) {
  const [phone, setPhone] = useState("");
  const [code, setCode] = useState("");
  const [invite, setInvite] = useState("");
  const busy = state.busy["sign-in"] === true;
  return (
    <section class="account-signin">
      <h3>手机号登录</h3>
      <form onSubmit={(event) => { event.preventDefault(); void signIn(false, phone, code, invite); }}>
        <div class="account-row">
          <input type="tel" aria-label="手机号" value={phone} placeholder="手机号"
                 onInput={(event) => setPhone(event.currentTarget.value)} />
          <button type="button" disabled={state.busy.sms === true} onClick={() => void sendSmsCode(phone)}>获取验证码</button>
        </div>
        <div class="account-row">
          <input type="text" aria-label="验证码" value={code} placeholder="验证码" autocomplete="one-time-code"
                 onInput={(event) => setCode(event.currentTarget.value)} />
        </div>
        <div class="account-row">
          <input type="text" aria-label="邀请码" value={invite} placeholder="邀请码（可选）"
                 onInput={(event) => setInvite(event.currentTarget.value)} />
        </div>
        <div class="account-row">
          <button type="submit" class="account-primary" disabled={busy}>登录</button>
          <button type="button" disabled={busy} onClick={() => void signIn(true, phone, code, invite)}>注册</button>
        </div>
      </form>
      <NoticeLine state={state} section="signIn" />
    </section>
  );
}

function Profile({ state }: { state: AccountState }) {
  return (
    <section class="account-profile">
      <div class="account-name">{userName(state.user)}</div>
      <div class="account-points">积分 <span class="account-points-value">{formatPoints(pointsBalance(state.points))}</span></div>
      <div class="account-row">
        <button type="button" disabled={state.busy.refresh === true} onClick={() => void refreshAccount()}>刷新</button>
        <button type="button" disabled={state.busy["sign-out"] === true} onClick={() => void signOut()}>退出登录</button>
      </div>
      <NoticeLine state={state} section="account" />
    </section>
  );
}

function Models({ state }: { state: AccountState }) {
  return (
    <section class="account-models">
      <h3>官方模型</h3>
      {state.models.length === 0
        ? <p class="muted">（没有模型）</p>
        : <ul>{state.models.map((model, index) => <li key={index}>{modelLabel(model)}</li>)}</ul>}
      <NoticeLine state={state} section="models" />
    </section>
  );
}

function ApiKeys({ state }: { state: AccountState }) {
  const [name, setName] = useState("");
  const created = state.createdKey;
  return (
    <section class="account-keys">
      <h3>API Key</h3>
      {created && (
        <div class="account-created-key">
          <p>新建的 Key“{created.name}”只显示这一次，请立即复制保存：</p>
          <code class="account-full-key">{created.apiKey}</code>
          <button type="button" onClick={forgetCreatedKey}>我已保存</button>
        </div>
      )}
      {state.keys.length === 0 ? <p class="muted">（没有 API Key）</p> : (
        <ul>
          {state.keys.map((record, index) => {
            const key = readApiKey(record);
            return (
              <li key={index} class={key.current ? "current" : ""}>
                <span class="account-key-name">{key.name}</span>
                <code>{key.shown}</code>
                {key.current && <span class="account-key-badge">当前使用</span>}
                {!key.active && <span class="muted">已停用</span>}
                {!key.current && key.fullKey !== null && (
                  <button type="button" disabled={state.busy["set-current"] === true}
                          onClick={() => void setCurrentApiKey(key.fullKey ?? "")}>设为当前</button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      <form class="account-row" onSubmit={(event) => { event.preventDefault(); void createApiKey(name); setName(""); }}>
        <input type="text" aria-label="API Key 名称" value={name} placeholder="名称（可选）"
               onInput={(event) => setName(event.currentTarget.value)} />
        <button type="submit" disabled={state.busy["create-key"] === true}>新建 API Key</button>
      </form>
      <NoticeLine state={state} section="keys" />
    </section>
  );
}

function AccountView() {
  const state = useLiveStore(accountStore);
  const signedIn = isSignedIn(state.snapshot);
  return (
    <div class="account">
      <h2>账号</h2>
      <p class="account-status">状态：{statusLabel(state.snapshot.status)}</p>
      {state.snapshot.lastError && <FailureText text={state.snapshot.lastError} className="error account-last-error" />}
      <AddressForm state={state} />
      <RealmChoice state={state} signedIn={signedIn} />
      {signedIn ? (
        <>
          <Profile state={state} />
          <BillingSectionView />
          <NotificationsSectionView />
          <Models state={state} />
          <ApiKeys state={state} />
        </>
      ) : (
        <>
          <SignInForm state={state} />
          <WechatLoginView onSignedIn={() => void openAccount()} />
        </>
      )}
      <WechatOfficialSectionView />
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderAccount(root: HTMLElement): () => void {
  root.replaceChildren();
  forgetRefusals();
  render(<AccountView />, root);
  onAccountSignedIn(() => {
    openBilling();
    void loadNotifications();
  });
  void openAccount();
  void loadBindings();
  return () => {
    onAccountSignedIn(() => {});
    forgetCreatedKey();
    closeBilling();
    closeWechatLogin();
    render(null, root);
  };
}
