// The Worktrees panel: the worktrees of the active tab's repository with their checkpoints,
// and the review of one of them. Git work runs in the background; the panel keeps state.
import { GitBranch, Plus, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { CHECKPOINT_RESTORE_SWITCH } from "../../foundation/settings";
import { errorMessage } from "../../foundation/ipc";
import { lastPathComponent } from "../../workspace/placement";
import { useWorkspaceStore } from "../../workspace/workspaceStore";
import { paneForWorktree, restore } from "../checkpointStore";
import type { CheckpointRecord, WorktreeStatus } from "../types";
import { CheckpointDiff, type CheckpointTarget } from "./CheckpointDiff";
import { NewAgentForm } from "./NewAgentForm";
import { ErrorStrip, Placeholder } from "./PanelNotes";
import { paneAttachedTo, repositoryFolder, terminalInside } from "./panelRules";
import { ReviewView } from "./ReviewView";
import { RESTORE_OFF } from "./WorktreeCheckpoints";
import { readWorktrees, removeWorktreeAndBranch } from "./worktreeFlows";
import { WorktreeRow, type RemoveArming } from "./WorktreeRow";
import { useArmed } from "./useArmed";
import "../../workspace/editor/editor.css";
import "./worktrees.css";

export type LoadState = "idle" | "loading" | "no-folder" | "not-repo" | "error";

const REMOVE_ARM_MS = 3000;
const FORCE_HINT = "Click Remove again to DISCARD";
export const REMOVE_GUARD = "A terminal is open inside this worktree. Close it before removing.";

const dirtyMessage = (path: string) =>
  `"${lastPathComponent(path)}" has uncommitted changes. ${FORCE_HINT} them and force-remove, or open Review to merge/commit first.`;

interface UnderReview {
  repo: string;
  path: string;
  branch: string;
}

// The review stays open while the user looks at the terminals and comes back.
let rememberedReview: UnderReview | null = null;

export function resetWorktreesPanelForTests(): void {
  rememberedReview = null;
}

interface RestoreAsk {
  worktreePath: string;
  checkpoint: CheckpointRecord;
}

export function WorktreesPanel() {
  const repo = useWorkspaceStore((state) => repositoryFolder(state.activeTab().panes));
  const restoreSetting = useWorkspaceStore((state) => state.checkpointRestore);
  const restoreAllowed = restoreSetting || CHECKPOINT_RESTORE_SWITCH;
  const [loadState, setLoadState] = useState<LoadState>("idle");
  const [worktrees, setWorktrees] = useState<WorktreeStatus[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [remembered, setRemembered] = useState<UnderReview | null>(rememberedReview);
  const review = remembered !== null && remembered.repo === repo ? remembered : null;
  const setReview = useCallback((next: UnderReview | null) => {
    rememberedReview = next;
    setRemembered(next);
  }, []);
  const [adding, setAdding] = useState(false);
  const [restoreAsk, setRestoreAsk] = useState<RestoreAsk | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [checkpointDiff, setCheckpointDiff] = useState<CheckpointTarget | null>(null);
  const removal = useArmed<{ path: string; force: boolean }>();
  const loads = useRef(0);

  const reload = useCallback(async () => {
    const ticket = ++loads.current;
    if (!repo) {
      setLoadState("no-folder");
      setWorktrees([]);
      return;
    }
    setLoadState("loading");
    try {
      const list = await readWorktrees(repo);
      if (ticket !== loads.current) return;
      setWorktrees(list ?? []);
      setLoadState(list === null ? "not-repo" : "idle");
    } catch (err) {
      if (ticket !== loads.current) return;
      setError(errorMessage(err));
      setLoadState("error");
    }
  }, [repo]);

  useEffect(() => {
    setError(null);
    void reload();
  }, [reload]);

  const remove = async (worktree: WorktreeStatus) => {
    if (!repo) return;
    const armed = removal.target?.path === worktree.path ? removal.target : null;
    if (!armed) {
      removal.arm({ path: worktree.path, force: false }, REMOVE_ARM_MS, () =>
        setError((current) => (current?.includes(FORCE_HINT) ? null : current)),
      );
      return;
    }
    removal.disarm();
    if (terminalInside(useWorkspaceStore.getState().tabs, worktree.path)) {
      setError(REMOVE_GUARD);
      return;
    }
    try {
      const result = await removeWorktreeAndBranch(repo, worktree, armed.force);
      if (result === "dirty") {
        setError(dirtyMessage(worktree.path));
        removal.arm({ path: worktree.path, force: true }, REMOVE_ARM_MS, () =>
          setError((current) => (current?.includes(FORCE_HINT) ? null : current)),
        );
        return;
      }
      setError(null);
      await reload();
    } catch (err) {
      setError(errorMessage(err));
    }
  };

  const confirmRestore = async () => {
    if (!restoreAsk || restoring) return;
    const { worktreePath, checkpoint } = restoreAsk;
    const tabs = useWorkspaceStore.getState().tabs;
    const paneId = paneForWorktree(worktreePath) ?? paneAttachedTo(tabs, worktreePath)?.id ?? null;
    if (!paneId) {
      setError("No checkpoints recorded for this worktree.");
      return;
    }
    setRestoring(true);
    try {
      await restore(paneId, worktreePath, checkpoint.oid);
      setRestoreAsk(null);
      setCheckpointDiff(null);
      await reload();
    } catch (err) {
      const message = errorMessage(err);
      setError(message === "restore-disabled" ? RESTORE_OFF : message);
    } finally {
      setRestoring(false);
    }
  };

  const closeCheckpointDiff = useCallback(() => setCheckpointDiff(null), []);
  const showError = useCallback((message: string | null) => setError(message), []);

  if (review && repo) {
    return (
      <ReviewView
        repo={repo}
        path={review.path}
        branch={review.branch}
        error={error}
        onError={showError}
        onBack={() => {
          setReview(null);
          setError(null);
          void reload();
        }}
        onMerged={() => {
          setReview(null);
          void reload();
        }}
      />
    );
  }

  const removingOf = (path: string): RemoveArming =>
    removal.target?.path === path ? (removal.target.force ? "force" : "armed") : null;

  return (
    <section className="hv-wt" aria-label="Worktrees">
      <header className="hv-wt-header">
        <GitBranch size={15} aria-hidden="true" className="hv-wt-header-icon" />
        <span className="hv-wt-title">
          Worktrees{repo ? ` · ${lastPathComponent(repo)}` : ""}
        </span>
        <span className="hv-wt-spacer" />
        <button type="button" className="hv-wt-button" aria-expanded={adding} onClick={() => setAdding(!adding)}>
          <Plus size={14} aria-hidden="true" />
          New agent in worktree
        </button>
        <button
          type="button"
          className="hv-wt-button"
          aria-label="Refresh worktrees"
          disabled={loadState === "loading"}
          onClick={() => {
            setError(null);
            void reload();
          }}
        >
          <RefreshCw size={14} aria-hidden="true" />
          Refresh
        </button>
      </header>
      <ErrorStrip message={error} />
      {adding && (
        <NewAgentForm
          repo={repo}
          onCancel={() => setAdding(false)}
          onLaunched={() => {
            setAdding(false);
            void reload();
          }}
        />
      )}
      <div className="hv-wt-body">
        {loadState === "no-folder" && (
          <Placeholder title="No folder open" hint="Open a workspace on a git repository to manage isolated worktrees for parallel agents." />
        )}
        {loadState === "not-repo" && (
          <Placeholder title="Not a git repository" hint="The current folder isn't a git repo. Worktree isolation needs a git project." />
        )}
        {loadState === "idle" && worktrees.length === 0 && (
          <Placeholder
            title="No worktrees yet"
            hint="Launch a task agent with “Isolated worktree” and it appears here, with its own branch + directory, safe to run in parallel."
          />
        )}
        {loadState === "loading" && worktrees.length === 0 && <p className="hv-wt-loading">Loading…</p>}
        {worktrees.length > 0 && (
          <ul className="hv-wt-list" aria-label="Worktree list">
            {worktrees.map((worktree) => (
              <WorktreeRow
                key={worktree.path}
                worktree={worktree}
                removing={removingOf(worktree.path)}
                restoreAllowed={restoreAllowed}
                restoring={restoring}
                confirming={restoreAsk?.worktreePath === worktree.path ? restoreAsk.checkpoint : null}
                onReview={() => {
                  if (!worktree.branch) return;
                  setError(null);
                  if (repo) setReview({ repo, path: worktree.path, branch: worktree.branch });
                }}
                onRemove={() => void remove(worktree)}
                onDiff={(checkpoint) =>
                  setCheckpointDiff({ worktreePath: worktree.path, oid: checkpoint.oid, label: checkpoint.label })
                }
                onAskRestore={(checkpoint) => setRestoreAsk({ worktreePath: worktree.path, checkpoint })}
                onConfirmRestore={() => void confirmRestore()}
                onCancelRestore={() => setRestoreAsk(null)}
              />
            ))}
          </ul>
        )}
      </div>
      {checkpointDiff && <CheckpointDiff target={checkpointDiff} onClose={closeCheckpointDiff} onError={showError} />}
    </section>
  );
}
