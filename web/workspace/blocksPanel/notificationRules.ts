// When a pane's blocks deserve a desktop notification, and what it says. Each
// snapshot is compared with what the pane's previous snapshot looked like, so
// an event notifies once: on the change, not while the state lasts.
import type { CommandBlock } from "../blocks/types";

/** What a pane's previous snapshot showed of its last block. */
export interface PaneAttention {
  lastBlockId: string | null;
  awaiting: boolean;
  running: boolean;
  /** The block's agent sat at its input prompt. */
  idle: boolean;
  /** It did so at least once before: it was given a request since it started. */
  idleSeen: boolean;
}

export interface NotifyContext {
  /** The `notifications` setting. */
  enabled: boolean;
  /** The sound to play; absent when the `notifySound` setting is off. */
  sound?: string;
  /** The window has focus and the pane is the active pane of the active tab. */
  inView: boolean;
  /** The agent the pane runs; absent for a plain terminal. */
  agent?: { name: string };
  tabTitle: string;
}

export interface BlockNotification {
  title: string;
  body: string;
  sound?: string;
}

/** An agent run at least this long notifies when it ends. */
export const LONG_RUN_MS = 30_000;

export function attentionOf(
  blocks: readonly CommandBlock[],
  previous?: PaneAttention,
): PaneAttention {
  const last = blocks.at(-1);
  const lastBlockId = last?.id ?? null;
  const idle = last?.state === "running" && last.agentIdle === true;
  const sameBlock = previous !== undefined && previous.lastBlockId === lastBlockId;
  return {
    lastBlockId,
    awaiting: last?.awaitingInput === true,
    running: last?.state === "running",
    idle,
    idleSeen: idle || (sameBlock && previous.idleSeen),
  };
}

/** The notification a snapshot calls for, or null; `previous` is undefined on a pane's first. */
export function notificationFor(
  previous: PaneAttention | undefined,
  blocks: readonly CommandBlock[],
  context: NotifyContext,
): BlockNotification | null {
  const last = blocks.at(-1);
  if (previous === undefined || last === undefined || !context.enabled || context.inView) {
    return null;
  }
  const subject = context.agent?.name || "A terminal";
  const send = (event: string): BlockNotification => ({
    title: `${subject} ${event}`,
    body: context.tabTitle || "Tarsel",
    ...(context.sound ? { sound: context.sound } : {}),
  });

  if (last.awaitingInput && !previous.awaiting) return send("needs your input");
  // An agent back at its prompt after working on a request: its first prompt, at start,
  // is not the end of anything.
  const backAtPrompt =
    context.agent !== undefined &&
    previous.lastBlockId === last.id &&
    previous.idleSeen &&
    !previous.idle &&
    last.state === "running" &&
    last.agentIdle === true;
  if (backAtPrompt) return send("finished");
  const endedLongRun =
    context.agent !== undefined &&
    previous.running &&
    last.state !== "running" &&
    previous.lastBlockId === last.id &&
    last.endedAt !== null &&
    last.endedAt - last.startedAt >= LONG_RUN_MS;
  return endedLongRun ? send("finished") : null;
}
