// An overlay over the list: what changed in a worktree since one of its checkpoints.
import { ArrowLeft } from "lucide-react";
import { useEffect, useState } from "react";

import { errorMessage } from "../../foundation/ipc";
import { diffSinceCheckpoint } from "../checkpoints";
import type { DiffEntry } from "../types";
import { ChangedFiles } from "./ChangedFiles";
import { DiffView } from "./DiffView";
import { Placeholder } from "./PanelNotes";

export interface CheckpointTarget {
  worktreePath: string;
  oid: string;
  label: string;
}

interface CheckpointDiffProps {
  target: CheckpointTarget;
  onClose: () => void;
  onError: (message: string) => void;
}

export function CheckpointDiff({ target, onClose, onError }: CheckpointDiffProps) {
  const [entries, setEntries] = useState<DiffEntry[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const { worktreePath, oid } = target;

  useEffect(() => {
    let live = true;
    diffSinceCheckpoint(worktreePath, oid).then(
      (next) => {
        if (!live) return;
        setEntries(next);
        setSelected(next[0]?.path ?? null);
      },
      (err: unknown) => {
        if (!live) return;
        onClose();
        onError(errorMessage(err));
      },
    );
    return () => {
      live = false;
    };
  }, [worktreePath, oid, onClose, onError]);

  const entry = entries?.find((e) => e.path === selected) ?? null;
  return (
    <section className="hv-wt-overlay" aria-label="Checkpoint diff">
      <header className="hv-wt-header">
        <button type="button" className="hv-wt-button" aria-label="Close checkpoint diff" onClick={onClose}>
          <ArrowLeft size={14} aria-hidden="true" />
          Back
        </button>
        <span className="hv-wt-title">Changes since “{target.label}”</span>
      </header>
      <div className="hv-wt-review-body">
        <ChangedFiles
          entries={entries ?? []}
          selected={selected}
          onSelect={setSelected}
          emptyText={entries === null ? "Loading diff…" : "No changes since this checkpoint."}
        />
        <div className="hv-wt-diff">
          {entry ? (
            <DiffView path={entry.path} original={entry.base} modified={entry.current} />
          ) : (
            <Placeholder title="Select a file" hint="Pick a file to see what changed since the checkpoint." />
          )}
        </div>
      </div>
    </section>
  );
}
