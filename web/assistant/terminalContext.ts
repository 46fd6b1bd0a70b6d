// The panel host's context provider: the command blocks of the terminal the user works in.
// That is the active pane of the active tab; when the active pane is no terminal (a thread
// pane the user is typing into, say), the terminal pane of that tab that was active last.
import { paneBlocks } from "../workspace/paneBlocks";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import type { Pane } from "../workspace/records";
import { transcriptOf, type AssistantContext } from "./context";

const lastTerminalByTab = new Map<string, string>();

const isTerminal = (pane: Pane | undefined) => pane !== undefined && (pane.kind ?? "terminal") === "terminal";

function remember(): void {
  const state = useWorkspaceStore.getState();
  for (const tab of state.tabs) {
    const active = tab.panes.find((pane) => pane.id === tab.activePaneId);
    if (isTerminal(active) && active) lastTerminalByTab.set(tab.id, active.id);
  }
}

let watching = false;
function watch(): void {
  if (watching) return;
  watching = true;
  remember();
  useWorkspaceStore.subscribe(remember);
}

/** The id of the pane whose blocks make the context, or null. */
export function contextPaneId(): string | null {
  watch();
  const state = useWorkspaceStore.getState();
  const tab = state.activeTab();
  const active = tab.panes.find((pane) => pane.id === tab.activePaneId);
  if (active === undefined || isTerminal(active)) return active?.id ?? null;
  const last = lastTerminalByTab.get(tab.id);
  return tab.panes.some((pane) => pane.id === last && isTerminal(pane)) ? (last ?? null) : null;
}

export function focusedTerminalContext(): AssistantContext {
  const paneId = contextPaneId();
  const terminalOutput = paneId === null ? "" : transcriptOf(paneBlocks(paneId));
  return terminalOutput === "" ? {} : { terminalOutput };
}

/** Starts following the active pane before the first question is asked. */
export function watchTerminalContext(): void {
  watch();
}
