// Starting an agent on a task: in a free pane of the active tab, or in a new worktree on a
// branch named after the task.
import { isGitRepo, resolveBranchName } from "../git/gitLayer";
import { repositoryFolder } from "../git/panel/panelRules";
import { NO_FOLDER, NOT_A_REPO } from "../git/panel/NewAgentForm";
import { WORKTREE_BRANCH_TEMPLATE } from "../git/worktrees";
import { NO_FREE_PANE_MESSAGE } from "../workspace/placement";
import type { AgentConfig } from "../workspace/records";
import { useWorkspaceStore } from "../workspace/workspaceStore";

/** Places the agent in a free pane of the active tab; throws when the tab is full. */
export function sendToTerminal(config: AgentConfig): void {
  const workspace = useWorkspaceStore.getState();
  const folder = workspace.activeTab().panes.find((pane) => pane.cwd)?.cwd;
  const before = workspace.activePaneId();
  const placed = workspace.launchAgentPane(config, folder);
  if (placed === null || useWorkspaceStore.getState().activePaneId() === before) {
    throw new Error(NO_FREE_PANE_MESSAGE);
  }
}

/** Creates a worktree for the task and runs the agent there; resolves with its path. */
export async function startInWorktree(config: AgentConfig, taskId: string, instructions: string): Promise<string> {
  const workspace = useWorkspaceStore.getState();
  const repo = repositoryFolder(workspace.activeTab().panes);
  if (!repo) throw new Error(NO_FOLDER);
  if (!(await isGitRepo(repo))) throw new Error(NOT_A_REPO);
  const branch = resolveBranchName(WORKTREE_BRANCH_TEMPLATE, {
    taskSlug: instructions.slice(0, 40) || taskId,
    taskId,
  });
  return workspace.launchAgentInWorktree(config, repo, branch);
}
