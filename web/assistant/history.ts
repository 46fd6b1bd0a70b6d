// The conversation as the model receives it: the recent usable turns plus the new message,
// starting with the user and alternating roles.

export type Role = "user" | "assistant";

export interface ChatMessage {
  role: Role;
  content: string;
}

export const HISTORY_LIMIT = 40;

/** Drops leading non-user turns and merges runs of one role, joined by a line break. */
export function normaliseHistory(messages: readonly ChatMessage[]): ChatMessage[] {
  const first = messages.findIndex((message) => message.role === "user");
  if (first < 0) return [];
  const merged: ChatMessage[] = [];
  for (const message of messages.slice(first)) {
    const last = merged[merged.length - 1];
    if (last && last.role === message.role) last.content = `${last.content}\n${message.content}`;
    else merged.push({ role: message.role, content: message.content });
  }
  return merged;
}

/** `earlier` are the usable turns (with text, no errors), oldest first. */
export function historyWith(earlier: readonly ChatMessage[], message: string): ChatMessage[] {
  return normaliseHistory([...earlier.slice(-HISTORY_LIMIT), { role: "user", content: message }]);
}
