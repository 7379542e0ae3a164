// The 充值 section: the products with their price and points, 购买 (a
// page-pay order whose form opens in the browser) and 微信支付 (the order's
// WeChat Pay code to scan), the order's status with 刷新, and the lists of
// orders and call records. What the service sends is shown as text.
import { useState } from "preact/hooks";
import { invokeChannel } from "../../bridge";
import { QrCode } from "../../components/qr_code";
import { useLiveStore } from "../live_store";
import { members, textOf } from "../channel_call";
import {
  billingStore, buy, forgetOrder, loadOrders, loadRecords, payByWechat, refreshOrder, type BillingSection,
  type BillingState,
} from "./billing_store";
import {
  orderFailureWords, orderNumber, orderState, orderStateWords, readCallRecord, readProduct, yuan,
} from "./billing_values";

function Notice({ state, section }: { state: BillingState; section: BillingSection }) {
  const notice = state.notices[section];
  if (!notice) return null;
  const failure = notice.error ? orderFailureWords(notice.text) : null;
  if (!failure) return <p class={`account-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
  // An order the service would not make, in the person's words; what it
  // answered behind 详情, as 通知 says a list it would not give.
  return (
    <div class="account-notice error billing-order-failure">
      <span class="account-failure-words">{failure.words}</span>
      <details class="account-failure-detail"><summary>详情</summary><pre>{failure.detail}</pre></details>
    </div>
  );
}

// The payment link of an order no browser opened, to copy into one.
function PaymentLink({ link }: { link: string }) {
  const [copied, setCopied] = useState("");
  return (
    <div class="billing-payment-link">
      <input type="text" readOnly aria-label="支付链接" value={link} onFocus={(e) => e.currentTarget.select()} />
      <button type="button" onClick={() => invokeChannel("clipboard:write-html", { text: link }).then(
        () => setCopied("已复制"), () => setCopied("复制失败"))}>复制链接</button>
      {copied && <span class="muted">{copied}</span>}
    </div>
  );
}

function CurrentOrder({ state }: { state: BillingState }) {
  const order = members(state.order);
  const number = orderNumber(state.order);
  if (number === "") return <Notice state={state} section="order" />;
  const phase = orderState(state.order);
  const code = textOf(order.code_url) || textOf(order.codeUrl);
  return (
    <div class="billing-order" data-order-state={phase}>
      <div class="account-row">
        <span>订单 <code>{number}</code></span>
        <span class={`billing-order-state ${phase}`}>{orderStateWords[phase]}</span>
        <button type="button" disabled={state.busy["order-status"] === true} onClick={() => void refreshOrder()}>刷新</button>
        <button type="button" onClick={forgetOrder}>关闭</button>
      </div>
      {/* What to do with the link or the code is said before them. */}
      <Notice state={state} section="order" />
      {state.payment === "page" && state.paymentLink !== "" && phase === "pending" && <PaymentLink link={state.paymentLink} />}
      {state.payment === "wechat" && code !== "" && phase === "pending" && (
        <div class="billing-wechat-pay">
          <QrCode text={code} label="微信支付二维码" />
          <p class="muted account-hint">请用微信扫一扫完成支付</p>
        </div>
      )}
    </div>
  );
}

// A service that gives no list of orders is said so, not said to have none.
const unlisted = (state: BillingState) => state.notices.orders?.text.startsWith("当前服务不提供订单列表") === true;

function Orders({ state }: { state: BillingState }) {
  return (
    <div class="billing-orders">
      <div class="account-row"><h4>订单</h4><button type="button" onClick={() => void loadOrders()}>刷新订单</button></div>
      {state.orders.length === 0 ? (unlisted(state) ? null : <p class="muted">（没有订单）</p>) : (
        <ul>
          {state.orders.map((order, index) => {
            const body = members(order);
            const phase = orderState(order);
            return (
              <li key={index} data-order={orderNumber(order)}>
                <code>{orderNumber(order) || "—"}</code> {textOf(body.subject)} {yuan(body.amount)}
                <span class={`billing-order-state ${phase}`}>{orderStateWords[phase]}</span>
              </li>
            );
          })}
        </ul>
      )}
      <Notice state={state} section="orders" />
    </div>
  );
}

function Records({ state }: { state: BillingState }) {
  return (
    <div class="billing-records">
      <div class="account-row"><h4>调用记录</h4><button type="button" onClick={() => void loadRecords()}>刷新记录</button></div>
      {state.records.length === 0 ? <p class="muted">（没有调用记录）</p> : (
        <table>
          <thead><tr><th>时间</th><th>模型</th><th>积分</th></tr></thead>
          <tbody>
            {state.records.map((value, index) => {
              const record = readCallRecord(value);
              return <tr key={record.id || index}><td>{record.time}</td><td>{record.model}</td><td>{record.points}</td></tr>;
            })}
          </tbody>
        </table>
      )}
      <Notice state={state} section="records" />
    </div>
  );
}

// The app's own reference products by their names in the window's words;
// a product the service lists keeps the name it was sent with.
const referenceProductNames: Record<string, string> = { "pro-monthly": "专业版月卡" };

export function BillingSectionView() {
  const state = useLiveStore(billingStore);
  const busy = state.busy.buy === true || state.busy["wechat-pay"] === true;
  return (
    <section class="account-billing">
      <h3>充值</h3>
      {state.productsFallback && state.products.length > 0 && (
        <p class="muted billing-fallback">服务暂时没有返回商品列表，以下是应用内置的参考商品，价格以下单时服务的确认为准。</p>
      )}
      {state.products.length === 0 ? <p class="muted">（暂无可购买的商品）</p> : (
        <ul class="billing-products">
          {state.products.map((value, index) => {
            const product = readProduct(value);
            return (
              <li key={product.id || index} data-product={product.id}>
                <span class="billing-product-name">
                  {state.productsFallback ? (referenceProductNames[product.id] ?? product.name) : product.name}
                </span>
                <span class="billing-product-price">{yuan(product.amount)}</span>
                <span class="muted">{product.points} 积分</span>
                <button type="button" class="account-primary" disabled={busy}
                        onClick={() => void buy(product.id, product.amount)}>购买</button>
                <button type="button" disabled={busy} onClick={() => void payByWechat(product.id, product.amount)}>微信支付</button>
              </li>
            );
          })}
        </ul>
      )}
      <Notice state={state} section="products" />
      <CurrentOrder state={state} />
      <Orders state={state} />
      <Records state={state} />
    </section>
  );
}
