// A worktree's restore points: a toggle with their count, then the list, newest first,
// each with its age, a diff since it and a restore.
import { GitCompare, History } from "lucide-react";
import { useEffect, useState } from "react";

import type { CheckpointRecord } from "../types";
import { checkpointAge } from "./panelRules";

export const RESTORE_OFF = "Restore is off. Turn on Checkpoint restore in Settings, Workspace.";

interface WorktreeCheckpointsProps {
  checkpoints: readonly CheckpointRecord[];
  restoreAllowed: boolean;
  /** A restore is running somewhere: every restore button waits. */
  restoring: boolean;
  onDiff: (checkpoint: CheckpointRecord) => void;
  onRestore: (checkpoint: CheckpointRecord) => void;
}

function useNow(ms: number, running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms, running]);
  return now;
}

export function WorktreeCheckpoints(props: WorktreeCheckpointsProps) {
  const { checkpoints, restoreAllowed, restoring } = props;
  const [open, setOpen] = useState(false);
  const now = useNow(1000, open);
  const count = checkpoints.length;
  if (count === 0) return null;
  return (
    <div className="hv-wt-checkpoints">
      <button
        type="button"
        className="hv-wt-checkpoints-toggle"
        aria-expanded={open}
        title="Auto-saved restore points captured after each command"
        onClick={() => setOpen(!open)}
      >
        <span aria-hidden="true">{open ? "▾" : "▸"}</span>
        {`${count} ${count === 1 ? "checkpoint" : "checkpoints"}`}
      </button>
      {open && (
        <ol className="hv-wt-checkpoint-list" aria-label="Checkpoints">
          {[...checkpoints].reverse().map((checkpoint) => (
            <li key={checkpoint.oid} className="hv-wt-checkpoint">
              <span className="hv-wt-checkpoint-label" title={checkpoint.command}>
                {checkpoint.label}
              </span>
              <span className="hv-wt-checkpoint-age">{checkpointAge(checkpoint.at, now)}</span>
              <button
                type="button"
                className="hv-icon-button"
                aria-label="Diff since checkpoint"
                title="See what changed since this checkpoint"
                onClick={() => props.onDiff(checkpoint)}
              >
                <GitCompare size={13} aria-hidden="true" />
              </button>
              <button
                type="button"
                className="hv-icon-button"
                aria-label="Restore to checkpoint"
                title={
                  restoreAllowed
                    ? "Restore the worktree to this checkpoint (takes a safety snapshot first)"
                    : RESTORE_OFF
                }
                disabled={!restoreAllowed || restoring}
                onClick={() => props.onRestore(checkpoint)}
              >
                <History size={13} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
