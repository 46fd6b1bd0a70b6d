// Messages grouped into conversations between two handles, newest conversation first.
import type { MailMessage } from "./mailStore";
import { threadKey } from "./mailText";

export interface Thread {
  key: string;
  /** The two handles, in key order. */
  a: string;
  b: string;
  /** Oldest first. */
  messages: MailMessage[];
  last: MailMessage;
  waiting: number;
}

export const isWaiting = (m: MailMessage) => m.status === "held" || m.status === "paused";

export function threadsOf(messages: readonly MailMessage[]): Thread[] {
  const groups = new Map<string, MailMessage[]>();
  for (const m of messages) {
    const key = threadKey(m);
    groups.set(key, [...(groups.get(key) ?? []), m]);
  }
  return [...groups.entries()]
    .map(([key, list]) => {
      const sorted = [...list].sort((x, y) => x.at - y.at);
      const [a = "", b = ""] = key.split("|");
      return { key, a, b, messages: sorted, last: sorted.at(-1)!, waiting: sorted.filter(isWaiting).length };
    })
    .sort((x, y) => y.last.at - x.last.at);
}

/** Consecutive messages of one sender. */
export function bySender(messages: readonly MailMessage[]): MailMessage[][] {
  const runs: MailMessage[][] = [];
  for (const m of messages) {
    const run = runs.at(-1);
    if (run && run[0]!.from === m.from) run.push(m);
    else runs.push([m]);
  }
  return runs;
}
