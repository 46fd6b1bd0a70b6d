// The Worktrees panel's small rules: which repository it shows, which terminal still works
// inside a worktree, how old a checkpoint reads, and the review line typed to an agent.
import type { Pane, Tab } from "../../workspace/records";
import { isPathInside, samePath } from "../worktrees";

/**
 * The repository of the active tab: a worktree pane's repository, else the folder of a
 * plain pane, else any pane's folder; null when no pane has one.
 */
export function repositoryFolder(panes: readonly Pane[]): string | null {
  const attached = panes.find((pane) => pane.worktree)?.worktree?.repoPath;
  if (attached) return attached;
  const plain = panes.find((pane) => pane.cwd && !pane.worktree)?.cwd;
  return plain ?? panes.find((pane) => pane.cwd)?.cwd ?? null;
}

/** The first pane of any tab whose folder is the worktree or lies below it. */
export function terminalInside(tabs: readonly Tab[], worktreePath: string): Pane | null {
  for (const tab of tabs) {
    const pane = tab.panes.find((p) => p.cwd !== undefined && isPathInside(p.cwd, worktreePath));
    if (pane) return pane;
  }
  return null;
}

/** The pane a worktree was launched in, over every tab. */
export function paneAttachedTo(tabs: readonly Tab[], worktreePath: string): Pane | null {
  for (const tab of tabs) {
    const pane = tab.panes.find((p) => p.worktree && samePath(p.worktree.path, worktreePath));
    if (pane) return pane;
  }
  return null;
}

/** "just now", "42s ago", "5m ago", "3h ago": always whole units, rounded down. */
export function checkpointAge(at: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - at) / 1000));
  if (seconds < 10) return "just now";
  if (seconds < 60) return `${seconds}s ago`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  return `${Math.floor(seconds / 3600)}h ago`;
}

// Control characters would reach the agent's terminal as keys (Ctrl+C, Escape sequences).
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/g;

/** The comment as one line: trimmed, each line break with the spaces around it one space. */
export function tidyComment(text: string): string {
  return text.trim().replace(/[ \t]*(?:\r\n|\r|\n)\s*/g, " ").replace(CONTROL, " ");
}

/** Line `line` (from 1) of `text`, trimmed and cut to 120 characters. */
export function quotedLine(text: string, line: number): string {
  const lines = text.split(/\r\n|\r|\n/);
  return (lines[line - 1] ?? "").replace(CONTROL, " ").trim().slice(0, 120);
}

/** What the agent reads: where, the line quoted, the comment, and the ask. */
export function reviewFeedback(path: string, line: number, quote: string, comment: string): string {
  return `Review feedback on ${path}:${line} (\`${quote}\`): ${comment}. Please address this.`;
}
