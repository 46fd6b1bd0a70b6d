// Identifiers: <prefix>-<epoch ms in base 36>-<per-prefix counter>. Counters
// restart with each page load; the time part keeps ids unique across runs.

export type IdPrefix =
  | "pane"
  | "tab"
  | "preset"
  | "swarm"
  | "item"
  | "mail"
  | "prompt"
  | "agent"
  | "task"
  | "tx";

const counters = new Map<IdPrefix, number>();

export function makeId(prefix: IdPrefix, now: number = Date.now()): string {
  const next = (counters.get(prefix) ?? 0) + 1;
  counters.set(prefix, next);
  return `${prefix}-${now.toString(36)}-${next}`;
}
