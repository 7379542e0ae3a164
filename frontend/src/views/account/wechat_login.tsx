// 微信扫码登录 on the sign-in form: the code to scan, 已扫码，请在手机上确认
// once scanned, and 二维码已过期 with 刷新 after the service's seconds.
import { QrCode } from "../../components/qr_code";
import { useLiveStore } from "../live_store";
import { cancelWechatLogin, startWechatLogin, wechatLoginStore } from "./wechat_login_store";

export function WechatLoginView({ onSignedIn }: { onSignedIn: () => void }) {
  const state = useLiveStore(wechatLoginStore);
  const notice = state.notices.wechatLogin;
  const showing = state.phase === "waiting" || state.phase === "scanned";
  return (
    <section class="account-wechat-login" data-phase={state.phase}>
      <h3>微信扫码登录</h3>
      {showing && <QrCode text={state.qr} label="微信登录二维码" />}
      <div class="account-row">
        {(state.phase === "idle" || state.phase === "confirmed") && (
          <button type="button" disabled={state.busy.start === true} onClick={() => void startWechatLogin(onSignedIn)}>微信扫码登录</button>
        )}
        {state.phase === "expired" && (
          <button type="button" disabled={state.busy.start === true} onClick={() => void startWechatLogin(onSignedIn)}>刷新</button>
        )}
        {showing && <button type="button" onClick={cancelWechatLogin}>取消</button>}
      </div>
      {state.phase === "waiting" && !notice && <p class="muted account-hint">请用微信扫描二维码</p>}
      {notice && <p class={`account-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>}
    </section>
  );
}
