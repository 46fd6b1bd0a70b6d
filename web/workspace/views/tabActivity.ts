// What a tab's button says about the agents in it: the status dot and the working count.
import { isPaneWorking } from "../blocks/status";
import type { CommandBlock } from "../blocks/types";
import type { Tab } from "../records";

/** alert: an agent failed or waits for the user; busy: an agent works; idle: neither. */
export type TabDot = "alert" | "busy" | "idle";

export interface TabActivity {
  dot: TabDot;
  /** Agent panes that are working. */
  working: number;
}

type BlocksByPane = Readonly<Record<string, readonly CommandBlock[] | undefined>>;

function needsAttention(last: CommandBlock | undefined): boolean {
  if (last === undefined) return false;
  if (last.awaitingInput) return true;
  return last.state === "done" && last.exitCode !== null && last.exitCode !== 0;
}

export function tabActivity(tab: Tab, byPane: BlocksByPane): TabActivity {
  let alert = false;
  let working = 0;
  for (const pane of tab.panes) {
    if (!pane.agentConfig) continue;
    const blocks = byPane[pane.id] ?? [];
    if (needsAttention(blocks.at(-1))) alert = true;
    if (isPaneWorking(blocks)) working += 1;
  }
  return { dot: alert ? "alert" : working > 0 ? "busy" : "idle", working };
}
