// The 充值 section's state: the products, the order being paid (its page-pay
// form opened by the system, or its WeChat Pay code shown), the order's
// status followed every 3 s for up to 10 minutes while the view is open,
// and the lists of orders and call records. It outlives the view; the
// following stops when the view closes and starts again when it opens.
import { invokeChannel } from "../../bridge";
import { callChannel, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";
import { onAccountChange } from "./account_store";
import { orderNumber, orderState } from "./billing_values";

export type BillingSection = "products" | "order" | "orders" | "records";

export interface BillingState {
  products: unknown[];
  // The products are the app's built-in list: the service listed none.
  productsFallback: boolean;
  order: unknown;
  // How the order is paid: its form opened in the browser, or its WeChat code.
  payment: "page" | "wechat" | null;
  // The page-pay order's link, shown to copy when no browser opened it.
  paymentLink: string;
  orders: unknown[];
  records: unknown[];
  notices: Partial<Record<BillingSection, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const billingStore = liveStore<BillingState>({
  products: [], productsFallback: false, order: null, payment: null, paymentLink: "", orders: [], records: [], notices: {}, busy: {},
});

const { change, notify, run, call, attempt } = sectionActions<BillingSection, BillingState>(billingStore);

export const orderPollMs = 3000;
export const orderPollLimitMs = 10 * 60 * 1000;

let viewOpen = false;
let pollTimer: ReturnType<typeof setTimeout> | null = null;
let pollStarted = 0;

function stopFollowing(): void {
  if (pollTimer !== null) clearTimeout(pollTimer);
  pollTimer = null;
}

function follow(): void {
  stopFollowing();
  if (!viewOpen || orderNumber(billingStore.get().order) === "" || orderState(billingStore.get().order) !== "pending")
    return;
  if (Date.now() - pollStarted > orderPollLimitMs) {
    notify("order", "已停止自动查询订单状态，可点击刷新再次查询");
    return;
  }
  pollTimer = setTimeout(() => {
    pollTimer = null;
    void refreshOrder(true).then(follow);
  }, orderPollMs);
}

function startFollowing(): void {
  pollStarted = Date.now();
  follow();
}

export async function loadProducts(): Promise<void> {
  const answer = members(await run("products", "products", "zarvo-auth:products"));
  if (Array.isArray(answer.products))
    change(() => ({ products: answer.products as unknown[], productsFallback: answer.fallback === true }));
}

// The service's own list; where it gives none, the orders this device made
// on this service for this account (the back end keeps them), said so.
export async function loadOrders(): Promise<void> {
  const reply = await run("orders", "orders", "official:billing:list-orders");
  if (reply === null) return;
  const answer = members(reply);
  const listed = answer.listed !== false;
  const given = listed ? answer.orders : answer.cachedOrders;
  const orders = Array.isArray(given) ? (given as unknown[]) : [];
  change(() => ({ orders }));
  if (!listed)
    notify("orders", orders.length === 0 ? "当前服务不提供订单列表" : "当前服务不提供订单列表，以下是在这台电脑上为这个账号创建的订单");
}

// A new account has no records, which the service reports as a failure:
// the list is then just empty, and only a failure that keeps the cached
// records says why they may be old.
export async function loadRecords(): Promise<void> {
  const answer = await attempt("records", "records", async () => members(await invokeChannel("zarvo-auth:call-records")));
  if (answer === null) return;
  change(() => ({ records: Array.isArray(answer.records) ? (answer.records as unknown[]) : [] }));
  if (answer.success === true && typeof answer.error === "string" && answer.error !== "")
    notify("records", `调用记录可能不是最新的：${answer.error}`);
}

// A page-pay order for the product; its form opens in the browser. Where
// no browser opens it, a payment link is shown to copy instead; either way
// the order is followed.
export async function buy(productId: string, amount: number): Promise<void> {
  const made = await attempt("order", "buy", async () => {
    const answer = members(await callChannel("zarvo-auth:create-page-pay-order", { productId, amount }));
    change(() => ({ order: answer.order, payment: "page", paymentLink: "" }));
    return answer.order;
  });
  if (made === null) return;
  const form = (textOf(members(made).payment_form) || textOf(members(made).paymentForm)).trim();
  let opened = form === "";
  if (!opened) {
    try {
      await callChannel("zarvo-auth:open-payment-form", { paymentForm: form });
      opened = true;
    } catch {
      opened = false;
    }
  }
  if (opened) {
    notify("order", "已在浏览器中打开支付页面，支付完成后这里会自动更新");
  } else if (/^https?:\/\//.test(form)) {
    change(() => ({ paymentLink: form }));
    notify("order", "无法打开浏览器，请复制下面的支付链接到浏览器中完成支付，支付完成后这里会自动更新");
  } else {
    notify("order", "无法打开浏览器中的支付页面，请在能打开浏览器的电脑上重试；支付完成后这里会自动更新", true);
  }
  startFollowing();
  void loadOrders();
}

// The order as last read also stands in the list of orders, so the list
// follows the current order without 刷新订单.
function withOrder(orders: unknown[], order: unknown): unknown[] {
  const number = orderNumber(order);
  if (number === "") return orders;
  return orders.map((listed) => (orderNumber(listed) === number ? { ...members(listed), ...members(order) } : listed));
}

// The status answer of the order being paid, with the WeChat Pay code its
// creation gave kept: the service's status answer carries no code, and the
// code stays to scan while the order waits to be paid.
function withCodeKept(before: unknown, after: unknown): unknown {
  if (orderNumber(before) === "" || orderNumber(before) !== orderNumber(after)) return after;
  const code = textOf(members(before).code_url) || textOf(members(before).codeUrl);
  const body = members(after);
  if (code === "" || textOf(body.code_url) !== "" || textOf(body.codeUrl) !== "") return after;
  return { ...body, code_url: code };
}

// A WeChat Pay order for the product; its code is shown to scan.
export async function payByWechat(productId: string, amount: number): Promise<void> {
  const answer = members(await run("order", "wechat-pay", "zarvo-auth:create-wechat-native-order", { productId, amount }));
  if (answer.order === undefined) return;
  change(() => ({ order: answer.order, payment: "wechat", paymentLink: "" }));
  notify("order", "支付完成后这里会自动更新");
  startFollowing();
  void loadOrders();
}

// The order's status asked again; `quietly` keeps the section's notice.
export async function refreshOrder(quietly = false): Promise<void> {
  const number = orderNumber(billingStore.get().order);
  if (number === "") return;
  const send = quietly ? call : run;
  const answer = members(await send("order", "order-status", "zarvo-auth:order-status", { outTradeNo: number }));
  if (answer.order === undefined) return;
  change((s) => {
    const order = withCodeKept(s.order, answer.order);
    return { order, orders: withOrder(s.orders, order) };
  });
  const state = orderState(answer.order);
  if (state === "paid") notify("order", "支付成功，积分将很快到账");
  if (state === "closed") notify("order", "订单已关闭", true);
  if (!quietly && state === "pending" && pollTimer === null) startFollowing();
}

export function forgetOrder(): void {
  stopFollowing();
  change(() => ({ order: null, payment: null, paymentLink: "" }));
}

export function openBilling(): void {
  viewOpen = true;
  void Promise.all([loadProducts(), loadOrders(), loadRecords()]);
  if (orderNumber(billingStore.get().order) !== "" && orderState(billingStore.get().order) === "pending")
    startFollowing();
}

export function closeBilling(): void {
  viewOpen = false;
  stopFollowing();
}

// Another account or service: nothing of the last one's 充值 stands.
onAccountChange(() => {
  stopFollowing();
  change(() => ({
    products: [], productsFallback: false, order: null, payment: null, paymentLink: "", orders: [], records: [], notices: {},
  }));
});
