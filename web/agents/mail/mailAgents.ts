// The panes that can send and receive mail, with their handles ("claude-1"). Computed from
// the tabs whenever panes or their liveness change; never stored.
import type { Tab, TabColor } from "../../workspace/records";
import type { Liveness } from "./liveness";

export interface MailAgent {
  paneId: string;
  tabId: string;
  handle: string;
  name: string;
  cwd: string;
  live: boolean;
  color: TabColor;
}

/** The first word of the name, lower-cased, letters and digits only; "agent" when empty. */
export function handleBase(name: string): string {
  const word = name.trim().split(/\s+/)[0] ?? "";
  return word.toLowerCase().replace(/[^a-z0-9]/g, "") || "agent";
}

const withoutTrailingSeparators = (path: string) => (path.length > 1 ? path.replace(/[/\\]+$/, "") : path);

export function mailAgents(
  tabs: readonly Tab[],
  liveOf: (paneId: string) => Liveness,
  home: string,
): MailAgent[] {
  const counts = new Map<string, number>();
  const agents: MailAgent[] = [];
  for (const tab of tabs) {
    for (const pane of tab.panes) {
      if ((pane.kind ?? "terminal") !== "terminal") continue;
      const live = liveOf(pane.id);
      const name = pane.agentConfig?.name?.trim() || (live.live ? live.name : null);
      if (!name) continue;
      const base = handleBase(name);
      const n = (counts.get(base) ?? 0) + 1;
      counts.set(base, n);
      agents.push({
        paneId: pane.id,
        tabId: tab.id,
        handle: `${base}-${n}`,
        name,
        cwd: withoutTrailingSeparators(pane.cwd?.trim() || home),
        live: live.live,
        color: tab.color,
      });
    }
  }
  return agents;
}
