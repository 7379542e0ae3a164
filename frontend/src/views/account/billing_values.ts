// How the 充值 section reads products, orders and call records: the
// service's members vary, so every reader takes any value and never throws.
import { members, textOf } from "../channel_call";
import { localDateTime, storedTimeText } from "../time_text";
import { transportFailureWord } from "../words";

export interface Product { id: string; name: string; amount: number; points: number }

export function readProduct(value: unknown): Product {
  const body = members(value);
  const amount = Number(body.amount ?? body.amount_yuan ?? body.price ?? 0);
  const points = Number(body.points_topup ?? body.points ?? 0);
  return {
    id: textOf(body.id) || textOf(body.product_id),
    name: textOf(body.name) || textOf(body.title) || textOf(body.id),
    amount: Number.isFinite(amount) ? amount : 0,
    points: Number.isFinite(points) ? points : 0,
  };
}

export type OrderState = "pending" | "paid" | "closed";

const paidWords = ["PAID", "SUCCESS", "TRADE_SUCCESS", "TRADE_FINISHED", "COMPLETED", "FINISHED"];
const closedWords = ["CLOSED", "TRADE_CLOSED", "CANCELLED", "CANCELED", "EXPIRED", "FAILED", "REFUNDED"];

export function orderNumber(order: unknown): string {
  const body = members(order);
  return (textOf(body.out_trade_no) || textOf(body.outTradeNo)).trim();
}

export function orderState(order: unknown): OrderState {
  const body = members(order);
  const words = [textOf(body.status), textOf(body.trade_status)].map((word) => word.trim().toUpperCase());
  if (words.some((word) => paidWords.includes(word))) return "paid";
  if (words.some((word) => closedWords.includes(word))) return "closed";
  return "pending";
}

// The back end's lead of an order the service did not create; the service's
// own text follows it.
const orderNotCreated = "订单创建失败：";

// An order the service would not make, said in the person's words, what the
// service answered kept for 详情; null for any other text, and for a reason
// the service gave in Chinese, which is shown as it came.
export function orderFailureWords(text: string): { words: string; detail: string } | null {
  if (!text.startsWith(orderNotCreated)) return null;
  const detail = text.slice(orderNotCreated.length).trim();
  if (/[\u4e00-\u9fff]/.test(detail)) return null;
  const reason = transportFailureWord(detail);
  return { words: reason ? `订单暂时无法创建：${reason}` : "订单暂时无法创建，请稍后重试或联系客服", detail: detail || text };
}

export const orderStateWords: Record<OrderState, string> = { pending: "待支付", paid: "已支付", closed: "已关闭" };

export function yuan(amount: unknown): string {
  const n = Number(amount);
  return Number.isFinite(n) ? `¥${n.toFixed(2)}` : "";
}

export interface CallRecord { id: string; model: string; points: string; time: string }

export function readCallRecord(value: unknown): CallRecord {
  const body = members(value);
  const time = Number(body.createdAt ?? body.created_at);
  return {
    id: textOf(body.id),
    model: textOf(body.model) || textOf(body.modelName) || "—",
    points: String(body.points ?? body.cost ?? body.pointsCost ?? ""),
    time: Number.isFinite(time) && time > 0 ? localDateTime(time) : storedTimeText(textOf(body.createdAt ?? body.created_at)),
  };
}
