// Starts an agent in a new worktree of the repository: which command it runs and what it
// should work on; the branch is named after that.
import { useState } from "react";

import { KNOWN_AGENT_CLIS, agentDisplayName } from "../../agents/agentConfig";
import { errorMessage } from "../../foundation/ipc";
import { makeId } from "../../foundation/ids";
import type { AgentConfig } from "../../workspace/records";
import { useWorkspaceStore } from "../../workspace/workspaceStore";
import { isGitRepo, resolveBranchName } from "../gitLayer";
import { WORKTREE_BRANCH_TEMPLATE } from "../worktrees";
import { ErrorStrip } from "./PanelNotes";

export const NO_FOLDER = "Open a folder first — a worktree needs a git repository.";
export const NOT_A_REPO = "The current folder is not a git repository.";

/** Launches the agent; resolves once its pane is placed. */
export async function launchInNewWorktree(repo: string | null, command: string, task: string): Promise<string> {
  if (!repo) throw new Error(NO_FOLDER);
  if (!(await isGitRepo(repo))) throw new Error(NOT_A_REPO);
  const taskId = makeId("task");
  const branch = resolveBranchName(WORKTREE_BRANCH_TEMPLATE, {
    taskSlug: task.trim().slice(0, 40) || taskId,
    taskId,
  });
  const agent: AgentConfig = { name: agentDisplayName(command), cliCommand: command.trim() };
  if (task.trim() !== "") agent.initialPrompt = task.trim();
  return useWorkspaceStore.getState().launchAgentInWorktree(agent, repo, branch);
}

interface NewAgentFormProps {
  repo: string | null;
  onCancel: () => void;
  onLaunched: () => void;
}

export function NewAgentForm({ repo, onCancel, onLaunched }: NewAgentFormProps) {
  const [command, setCommand] = useState("claude");
  const [task, setTask] = useState("");
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const known = KNOWN_AGENT_CLIS.find((row) => row.command === command.trim());

  const create = async () => {
    setCreating(true);
    setError(null);
    try {
      await launchInNewWorktree(repo, command, task);
      onLaunched();
    } catch (err) {
      setError(errorMessage(err));
      setCreating(false);
    }
  };

  return (
    <form
      className="hv-wt-form"
      aria-label="New agent in worktree"
      onSubmit={(event) => {
        event.preventDefault();
        if (!creating) void create();
      }}
    >
      <label className="hv-wt-form-field">
        <span>Agent</span>
        <select
          className="hv-wt-field"
          value={known?.command ?? ""}
          onChange={(event) => event.target.value && setCommand(event.target.value)}
        >
          {!known && <option value="">Custom command</option>}
          {KNOWN_AGENT_CLIS.map((row) => (
            <option key={row.command} value={row.command}>
              {row.label}
            </option>
          ))}
        </select>
      </label>
      <label className="hv-wt-form-field">
        <span>Command</span>
        <input
          className="hv-wt-field"
          value={command}
          spellCheck={false}
          onChange={(event) => setCommand(event.target.value)}
        />
      </label>
      <label className="hv-wt-form-field">
        <span>What should it work on?</span>
        <textarea className="hv-wt-field" rows={3} value={task} onChange={(event) => setTask(event.target.value)} />
      </label>
      <ErrorStrip message={error} />
      <div className="hv-wt-form-buttons">
        <button type="button" className="hv-wt-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="hv-wt-button hv-wt-button-primary" disabled={creating || command.trim() === ""}>
          {creating ? "Creating…" : "Create"}
        </button>
      </div>
    </form>
  );
}
