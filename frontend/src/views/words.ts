// The words a person reads for the values records hold: states, risk
// levels and kinds that several views show. The stored values stay as they
// are; a value this table does not know is shown as it is.

const stateWords: Record<string, string> = {
  active: "进行中", paused: "已暂停", archived: "已归档", closed: "已关闭",
  pending: "待处理", queued: "排队中", leased: "已领取", starting: "启动中", running: "运行中",
  in_progress: "进行中", "in-progress": "进行中", working: "进行中", responding: "回复中",
  completed: "已完成", done: "已完成", succeeded: "成功", success: "成功",
  failed: "失败", error: "出错", cancelled: "已取消", canceled: "已取消", cancelling: "取消中",
  blocked: "受阻", ready: "就绪", idle: "空闲", waiting: "等待中", waiting_approval: "等待确认",
  awaiting_escalation: "等待批准", open: "待处理", assigned: "已分配", claimed: "已认领", review: "待审阅",
  approved: "已批准", rejected: "已拒绝", skipped: "已跳过", expired: "已过期", dead_lettered: "死信",
  offline: "离线", online: "在线", shutdown: "已停止", stopped: "已停止",
  installed: "已安装", not_installed: "未安装", missing: "未找到", available: "可用", unavailable: "不可用",
  enabled: "已启用", disabled: "已停用", connected: "已连接", disconnected: "未连接",
};

export function stateWord(value: string): string {
  return stateWords[value] ?? stateWords[value.toLowerCase()] ?? value;
}

const riskWords: Record<string, string> = {
  none: "无", low: "低", normal: "一般", medium: "中", moderate: "中", high: "高", critical: "严重",
};

export function riskWord(value: string): string {
  return riskWords[value.toLowerCase()] ?? value;
}
