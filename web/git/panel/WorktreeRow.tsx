// One worktree in the list: branch, state badge, short head, review and remove buttons,
// its folder, and for agent worktrees their checkpoints with the restore question.
import { FileDiff, Trash2 } from "lucide-react";

import { useWorkspaceStore } from "../../workspace/workspaceStore";
import { paneForWorktree, useCheckpoints } from "../checkpointStore";
import type { CheckpointRecord, WorktreeStatus } from "../types";
import { paneAttachedTo } from "./panelRules";
import { WorktreeCheckpoints } from "./WorktreeCheckpoints";

/** How far the remove button's confirmation has come. */
export type RemoveArming = "armed" | "force" | null;

const REMOVE_TITLES: Record<"idle" | "armed" | "force", string> = {
  idle: "Remove worktree",
  armed: "Click again to remove worktree + branch",
  force: "Click to DISCARD uncommitted changes and force-remove",
};

function badge(worktree: WorktreeStatus): string | null {
  if (worktree.isMain) return "main";
  if (worktree.dirty === null) return null;
  return worktree.dirty ? "uncommitted" : "clean";
}

/** The pane whose checkpoints belong to the worktree. */
export function useWorktreePane(path: string): string | null {
  const attached = useWorkspaceStore((state) => paneAttachedTo(state.tabs, path)?.id ?? null);
  return paneForWorktree(path) ?? attached;
}

interface WorktreeRowProps {
  worktree: WorktreeStatus;
  removing: RemoveArming;
  restoreAllowed: boolean;
  restoring: boolean;
  /** The checkpoint this worktree asks to restore to, if any. */
  confirming: CheckpointRecord | null;
  onReview: () => void;
  onRemove: () => void;
  onDiff: (checkpoint: CheckpointRecord) => void;
  onAskRestore: (checkpoint: CheckpointRecord) => void;
  onConfirmRestore: () => void;
  onCancelRestore: () => void;
}

export function WorktreeRow(props: WorktreeRowProps) {
  const { worktree, removing, confirming } = props;
  const paneId = useWorktreePane(worktree.path);
  const checkpoints = useCheckpoints(worktree.isMain ? null : paneId);
  const state = badge(worktree);
  return (
    <li className="hv-wt-row" data-path={worktree.path}>
      <div className="hv-wt-row-head">
        <span className="hv-wt-branch">{worktree.branch ?? "(detached)"}</span>
        {state !== null && (
          <span className="hv-wt-badge" data-badge={state}>
            {state}
          </span>
        )}
        {worktree.head !== null && <code className="hv-wt-head">{worktree.head}</code>}
        <span className="hv-wt-spacer" />
        {!worktree.isMain && (
          <>
            <button
              type="button"
              className="hv-icon-button"
              aria-label="Review changes"
              title={worktree.branch ? "Review diff vs base, then merge" : "Detached HEAD: no branch to review or merge"}
              disabled={!worktree.branch}
              onClick={props.onReview}
            >
              <FileDiff size={14} aria-hidden="true" />
            </button>
            <button
              type="button"
              className={`hv-icon-button${removing ? " hv-wt-armed" : ""}`}
              aria-label="Remove worktree"
              title={REMOVE_TITLES[removing ?? "idle"]}
              onClick={props.onRemove}
            >
              <Trash2 size={14} aria-hidden="true" />
            </button>
          </>
        )}
      </div>
      <div className="hv-wt-path">{worktree.path}</div>
      {!worktree.isMain && (
        <WorktreeCheckpoints
          checkpoints={checkpoints}
          restoreAllowed={props.restoreAllowed}
          restoring={props.restoring}
          onDiff={props.onDiff}
          onRestore={props.onAskRestore}
        />
      )}
      {confirming && (
        <div className="hv-wt-confirm" role="group" aria-label="Restore confirmation">
          <p>
            {`Restore to “${confirming.label}”? This reverts files changed since then (a safety snapshot is taken first).`}
          </p>
          <button type="button" className="hv-wt-button hv-wt-button-danger" disabled={props.restoring} onClick={props.onConfirmRestore}>
            Confirm restore
          </button>
          <button type="button" className="hv-wt-button" onClick={props.onCancelRestore}>
            Cancel
          </button>
        </div>
      )}
    </li>
  );
}
