// Workspace actions that may stop running agents: each asks first through the web view's
// confirmation dialog when agents (or the pane's command) would be stopped. Each returns
// whether the action ran.
import { isPaneWorkingById } from "../paneBlocks";
import {
  agentsCutByLayout,
  closePaneQuestion,
  closeTabQuestion,
  goHomeQuestion,
  setLayoutQuestion,
  workingAgentCount,
} from "../questions";
import { useWorkspaceStore } from "../workspaceStore";

function agreed(question: string | null): boolean {
  return question === null || window.confirm(question);
}

export function closeTabAsking(tabId: string): boolean {
  const store = useWorkspaceStore.getState();
  const tab = store.tabById(tabId);
  if (!tab) return false;
  if (!agreed(closeTabQuestion(workingAgentCount([tab], isPaneWorkingById)))) return false;
  store.closeTab(tabId);
  return true;
}

export function closePaneAsking(tabId: string, paneId: string): boolean {
  const store = useWorkspaceStore.getState();
  if (!store.tabById(tabId)?.panes.some((pane) => pane.id === paneId)) return false;
  if (!agreed(closePaneQuestion(isPaneWorkingById(paneId)))) return false;
  store.closePaneIn(tabId, paneId);
  return true;
}

/** Home closes the whole workspace, so it counts the working agents of every tab. */
export function goHomeAsking(): boolean {
  const store = useWorkspaceStore.getState();
  if (!agreed(goHomeQuestion(workingAgentCount(store.tabs, isPaneWorkingById)))) return false;
  store.closeWorkspace();
  return true;
}

/** Changes the active tab's layout, asking first when agent panes would be cut off. */
export function setLayoutAsking(layoutId: string): boolean {
  const store = useWorkspaceStore.getState();
  if (!agreed(setLayoutQuestion(agentsCutByLayout(store.activeTab(), layoutId)))) return false;
  store.setLayout(layoutId);
  return true;
}
