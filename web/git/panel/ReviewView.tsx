// One worktree under review: its changed files against the base branch, a diff, per-file
// discard, comments typed into the agent's terminal, merge, and push with a pull request.
import { ArrowLeft, RefreshCw, Send } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { errorMessage } from "../../foundation/ipc";
import { injectIntoPane } from "../../workspace/terminal/paneInput";
import { baseName } from "../../workspace/files/fileSystem";
import { useWorkspaceStore } from "../../workspace/workspaceStore";
import { revertFileToBase, worktreeDiff } from "../gitLayer";
import type { DiffEntry } from "../types";
import { ChangedFiles } from "./ChangedFiles";
import { DiffView } from "./DiffView";
import { ErrorStrip, Placeholder } from "./PanelNotes";
import { quotedLine, reviewFeedback, terminalInside, tidyComment } from "./panelRules";
import { useArmed, useFleetingText } from "./useArmed";
import { hasUncommitted, mergeWorktree, pushForPullRequest, readReview } from "./worktreeFlows";

const DISCARD_ARM_MS = 4000;
const STATUS_MS = 6000;

export const MERGE_GUARD =
  "A terminal is open inside this worktree. Close it before merging (its working directory is about to be removed).";

type Busy = "load" | "discard" | "merge" | "push" | null;

interface ReviewViewProps {
  repo: string;
  path: string;
  branch: string;
  error: string | null;
  onError: (message: string | null) => void;
  onBack: () => void;
  /** The branch is merged and its worktree gone. */
  onMerged: () => void;
}

export function ReviewView({ repo, path, branch, error, onError, onBack, onMerged }: ReviewViewProps) {
  const [base, setBase] = useState<string | null>(null);
  const [entries, setEntries] = useState<DiffEntry[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [cursorLine, setCursorLine] = useState<number | null>(null);
  const [comment, setComment] = useState("");
  const [status, showStatus] = useFleetingText(STATUS_MS);
  const [busy, setBusy] = useState<Busy>(null);
  const discard = useArmed<string>();
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  /** Runs one action at a time; its error goes to the strip. */
  const run = useCallback(
    async (kind: Exclude<Busy, null>, action: () => Promise<void>) => {
      setBusy(kind);
      try {
        await action();
      } catch (err) {
        if (live.current) onError(errorMessage(err));
      } finally {
        if (live.current) setBusy(null);
      }
    },
    [onError],
  );

  /** Takes fresh entries, keeping the selected file while it is still changed. */
  const take = useCallback((next: DiffEntry[]) => {
    if (!live.current) return;
    setEntries(next);
    setSelected((current) =>
      current !== null && next.some((e) => e.path === current) ? current : (next[0]?.path ?? null),
    );
  }, []);

  const load = useCallback(
    () =>
      run("load", async () => {
        onError(null);
        const review = await readReview(repo, path);
        if (!live.current) return;
        setBase(review.base);
        take(review.entries);
      }),
    [repo, path, run, take, onError],
  );
  useEffect(() => {
    void load();
  }, [load]);

  const entry = entries.find((e) => e.path === selected) ?? null;
  const uncommitted = hasUncommitted(entries);
  const name = entry ? baseName(entry.path) : "";

  const onDiscard = () => {
    if (!entry || base === null) return;
    if (discard.target !== entry.path) {
      discard.arm(entry.path, DISCARD_ARM_MS);
      return;
    }
    discard.disarm();
    void run("discard", async () => {
      await revertFileToBase(path, base, { path: entry.path, status: entry.status, oldPath: entry.oldPath });
      take(await worktreeDiff(path, base));
    });
  };

  const sendComment = () => {
    const text = tidyComment(comment);
    if (!entry || text === "") return;
    const target = terminalInside(useWorkspaceStore.getState().tabs, path);
    if (!target) {
      showStatus("No terminal is open inside this worktree: the agent's pane is gone.");
      return;
    }
    const line = cursorLine ?? 1;
    const feedback = reviewFeedback(entry.path, line, quotedLine(entry.current, line), text);
    if (injectIntoPane(target.id, feedback)) {
      setComment("");
      showStatus("Staged in the agent's terminal: press Enter there to send.");
    } else {
      showStatus("Couldn't reach the pane. Visit its tab once, then retry.");
    }
  };

  const merge = () => {
    if (terminalInside(useWorkspaceStore.getState().tabs, path)) {
      onError(MERGE_GUARD);
      return;
    }
    onError(null);
    void run("merge", async () => {
      await mergeWorktree(repo, path, branch, entries);
      if (live.current) onMerged();
    });
  };

  const push = () => {
    onError(null);
    void run("push", async () => {
      const message = await pushForPullRequest(repo, path, branch, entries);
      if (message !== null && live.current) onError(message);
      take(await worktreeDiff(path, base ?? "main"));
    });
  };

  const blocked = busy !== null || entries.length === 0;
  const armed = entry !== null && discard.target === entry.path;
  const added = entry?.status === "added";

  return (
    <section className="hv-wt hv-wt-review" aria-label="Review">
      <header className="hv-wt-header">
        <button type="button" className="hv-wt-button" aria-label="Back to worktrees" onClick={onBack}>
          <ArrowLeft size={14} aria-hidden="true" />
          Back
        </button>
        <span className="hv-wt-branch hv-wt-title">{branch}</span>
        <span className="hv-wt-spacer" />
        <button
          type="button"
          className="hv-icon-button"
          aria-label="Refresh diff"
          title="Re-read the worktree's changes (after the agent addressed feedback)"
          disabled={busy !== null}
          onClick={() => void load()}
        >
          <RefreshCw size={14} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="hv-wt-button"
          aria-label="Push and open pull request"
          title={
            uncommitted
              ? "Commits pending changes, pushes the branch, then opens GitHub's pull request page. The worktree stays."
              : "Pushes the branch, then opens GitHub's pull request page. The worktree stays."
          }
          disabled={blocked}
          onClick={push}
        >
          {busy === "push" ? "Pushing…" : "Push & PR"}
        </button>
        <button
          type="button"
          className="hv-wt-button hv-wt-button-primary"
          title={
            uncommitted
              ? "Commits pending changes, merges into the base branch, then removes the worktree"
              : "Merge this branch into the base branch, then remove the worktree"
          }
          disabled={blocked}
          onClick={merge}
        >
          {busy === "merge" ? "Merging…" : uncommitted ? "Commit & Merge" : "Merge"}
        </button>
      </header>
      <ErrorStrip message={error} />
      {uncommitted && error === null && (
        <p className="hv-wt-notice">
          This worktree has uncommitted changes (marked ●). Merging will commit them into the branch first so nothing is lost.
        </p>
      )}
      <div className="hv-wt-review-body">
        <ChangedFiles
          entries={entries}
          selected={selected}
          onSelect={(next) => {
            setSelected(next);
            discard.disarm();
          }}
          emptyText={busy === "load" ? "Loading diff…" : "No changes vs base."}
          showUncommitted
        />
        <div className="hv-wt-diff">
          {entry ? (
            <>
              <DiffView path={entry.path} original={entry.base} modified={entry.current} onCursorLine={setCursorLine} />
              <div className="hv-wt-diff-footer">
                <span className="hv-wt-diff-path">{entry.path}</span>
                <button
                  type="button"
                  className={`hv-wt-button${armed ? " hv-wt-button-danger" : ""}`}
                  aria-label={armed ? `Confirm discard of ${name}` : `Discard changes to ${name}`}
                  title={
                    added
                      ? "Delete this file: it did not exist on the base branch"
                      : "Put this file back the way it is on the base branch"
                  }
                  disabled={busy !== null}
                  onClick={onDiscard}
                >
                  {armed ? (added ? "Click again to delete" : "Click again to discard") : "Discard"}
                </button>
              </div>
              {status !== null && (
                <p className="hv-wt-status" role="status">
                  {status}
                </p>
              )}
              <div className="hv-wt-comment">
                <textarea
                  className="hv-wt-field"
                  rows={2}
                  value={comment}
                  placeholder={`Comment on ${name}${cursorLine !== null ? `:${cursorLine}` : ""}, sent to the agent running in this worktree…`}
                  onChange={(event) => setComment(event.target.value)}
                  onKeyDown={(event) => {
                    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
                    event.preventDefault();
                    sendComment();
                  }}
                />
                <button
                  type="button"
                  className="hv-icon-button"
                  aria-label="Send comment to agent"
                  title="Stage this comment in the worktree's agent terminal"
                  onClick={sendComment}
                >
                  <Send size={14} aria-hidden="true" />
                </button>
              </div>
            </>
          ) : (
            <Placeholder title="Select a file" hint="Pick a changed file to see its diff." />
          )}
        </div>
      </div>
    </section>
  );
}
