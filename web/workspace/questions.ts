// The questions asked before something stops running agents, and the counts
// behind them. Each returns null when there is nothing to ask. Whether a pane
// is working comes from its command blocks, so callers pass that in.
import { layoutById } from "./layouts";
import type { Tab } from "./records";

export type PaneWorking = (paneId: string) => boolean;

/** Agent panes of the tabs that are working right now. */
export function workingAgentCount(tabs: readonly Tab[], isPaneWorking: PaneWorking): number {
  let count = 0;
  for (const tab of tabs) {
    for (const pane of tab.panes) if (pane.agentConfig && isPaneWorking(pane.id)) count++;
  }
  return count;
}

/** Agent panes that a switch to `layoutId` would cut off. */
export function agentsCutByLayout(tab: Tab, layoutId: string): number {
  return tab.panes.slice(layoutById(layoutId).panes).filter((pane) => pane.agentConfig).length;
}

export function closeTabQuestion(working: number): string | null {
  if (working < 1) return null;
  const [agents, them] = working > 1 ? ["agents are", "them"] : ["agent is", "it"];
  return (
    `${working} ${agents} still running in this tab. ` +
    `Closing it stops ${them} and discards the output. Close anyway?`
  );
}

export function goHomeQuestion(working: number): string | null {
  if (working < 1) return null;
  const [agents, them] = working > 1 ? ["agents are", "them"] : ["agent is", "it"];
  return (
    `${working} ${agents} still running. ` +
    `Going home closes the workspace, stops ${them} and discards the output. Close anyway?`
  );
}

export function closePaneQuestion(working: boolean): string | null {
  if (!working) return null;
  return "This pane is still working. Closing it stops the command and discards its output. " +
    "Close anyway?";
}

export function setLayoutQuestion(agentsCut: number): string | null {
  if (agentsCut < 1) return null;
  const [agents, their] = agentsCut > 1 ? ["agents", "their"] : ["agent", "its"];
  return (
    `This layout has fewer panes. ${agentsCut} ${agents} would be closed ` +
    `and ${their} output discarded. Continue?`
  );
}
