// Launching the swarm: every agent whose pane is gone gets a pane of the active tab,
// and the swarm log says what became of each one.
import { isPaneWorkingById } from "../workspace/paneBlocks";
import type { AgentConfig, Tab } from "../workspace/records";
import { tabFolder } from "../workspace/editor/useEditorWiring";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { useSwarmStore, type SwarmAgent, type SwarmState } from "./swarmStore";

/** What the launch needs of the workspace. */
export interface SwarmWorkspace {
  tabs: readonly Tab[];
  activeTab(): Tab;
  activePaneId(): string | null;
  launchAgentPane(agent: AgentConfig, folder?: string): string | null;
}

/** Who the swarm's own log entries come from. */
export const SWARM_SENDER = "Tarsel";

export function paneExists(tabs: readonly Tab[], paneId: string | undefined): boolean {
  return paneId !== undefined && tabs.some((tab) => tab.panes.some((pane) => pane.id === paneId));
}

export const dispatchFailure = (name: string): string =>
  `Could not dispatch ${name}: every pane in this tab is busy. Close a pane or open a new tab, then dispatch again.`;

/** Starts every swarm agent that has no live pane, in list order. */
export function launchSwarm(
  swarm: () => SwarmState = () => useSwarmStore.getState(),
  workspace: () => SwarmWorkspace = () => useWorkspaceStore.getState(),
): void {
  for (const agent of swarm().agents) {
    if (paneExists(workspace().tabs, agent.paneId)) continue;
    const { goal } = swarm();
    const config: AgentConfig = {
      name: agent.name,
      cliCommand: agent.cliCommand,
      systemPrompt: agent.systemPrompt,
    };
    if (goal.trim() !== "") config.initialPrompt = `Goal: ${goal}`;

    const before = workspace().activePaneId();
    workspace().launchAgentPane(config, tabFolder(workspace().activeTab()) ?? undefined);
    const after = workspace().activePaneId();
    if (after === null || after === before) {
      swarm().post({ from: SWARM_SENDER, to: agent.name, text: dispatchFailure(agent.name) });
      continue;
    }
    swarm().updateAgent(agent.id, { paneId: after, status: "running" });
    swarm().post({ from: SWARM_SENDER, to: agent.name, text: `Dispatched ${agent.role}: ${agent.name}` });
  }
}

export type ShownStatus = "pending" | "running" | "idle";

/** The status shown for an agent, from its pane rather than the stored status. */
export function shownStatus(
  agent: Pick<SwarmAgent, "paneId">,
  tabs: readonly Tab[],
  isWorking: (paneId: string) => boolean = isPaneWorkingById,
): ShownStatus {
  if (agent.paneId === undefined || !paneExists(tabs, agent.paneId)) return "pending";
  return isWorking(agent.paneId) ? "running" : "idle";
}
