// Restore points of a worktree: a commit of the whole working tree (untracked files too,
// ignored ones left out) built in a temporary index, so the branch, the index and HEAD never
// move, and kept reachable by a private ref per pane. Restore rewrites the worktree back to
// one after taking a safety snapshot.
import * as fs from "../foundation/fs";
import { joinPath } from "../workspace/files/fileSystem";
import { diffAgainst } from "./gitLayer";
import { gitError, gitOutput, parseNameStatus, runGit } from "./gitRun";
import type { DiffEntry, FileChange } from "./types";

export const CHECKPOINT_REF_ROOT = "refs/tarsel/checkpoints/";
export const CHECKPOINT_AUTHOR = "Tarsel Checkpoint";
/** Reserved for documentation and never resolvable, so checkpoint authors can never receive mail. */
export const CHECKPOINT_EMAIL_DOMAIN = "tarsel.invalid";
export const SAFETY_MESSAGE = "pre-restore safety";
export const SAFETY_REFUSAL =
  "Could not take a pre-restore safety snapshot — refusing to restore without an undo point.";
/** Arguments of one checkout stay below this many characters, well inside any command-line limit. */
export const CHECKOUT_BATCH_LIMIT = 24000;

/** The pane id as one ref component: only A-Z, a-z, 0-9, "_" and "-", never empty. */
export function paneRefComponent(paneId: string): string {
  const cleaned = paneId.replace(/[^A-Za-z0-9_-]/g, "-").replace(/-+/g, "-").replace(/^-|-$/g, "");
  return cleaned === "" ? "pane" : cleaned;
}

export function checkpointRefPrefix(paneId: string): string {
  return CHECKPOINT_REF_ROOT + paneRefComponent(paneId);
}

/** Negative seqs are safety snapshots. */
export function checkpointRefName(paneId: string, seq: number): string {
  return `${checkpointRefPrefix(paneId)}/${seq}`;
}

/** Author and committer of checkpoint `seq`. */
export function checkpointIdentity(seq: number): Record<string, string> {
  const email = `checkpoint+${seq}@${CHECKPOINT_EMAIL_DOMAIN}`;
  return {
    GIT_AUTHOR_NAME: CHECKPOINT_AUTHOR, GIT_AUTHOR_EMAIL: email,
    GIT_COMMITTER_NAME: CHECKPOINT_AUTHOR, GIT_COMMITTER_EMAIL: email,
  };
}

/**
 * The temporary index of a snapshot. The pane is part of the name: two panes attached to one
 * worktree both count from 1, and sharing the file would let one delete it under the other.
 */
export function snapshotIndexName(paneId: string, seq: number): string {
  return `tarsel-checkpoint-${paneRefComponent(paneId)}-${seq}.index`;
}

export const RESTORE_INDEX_NAME = "tarsel-restore.index";

const OID = /^[0-9a-f]{40}([0-9a-f]{24})?$/;

/** A checkpoint id goes onto git's command line: anything but a full object id is refused. */
function checkedOid(oid: string): string {
  if (!OID.test(oid)) throw new Error(`Not a checkpoint id: ${oid}`);
  return oid;
}

const isAbsolute = (path: string): boolean => path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path);

const absolute = (wt: string, path: string): string => (isAbsolute(path) ? path : joinPath(wt, path));

/** Paths inside the git directory of `wt`, absolute, in the order asked; null when git fails. */
async function gitPaths(wt: string, names: string[]): Promise<string[] | null> {
  const result = await runGit(wt, ["rev-parse", ...names.flatMap((name) => ["--git-path", name])]);
  if (!result.success) return null;
  const lines = result.stdout.split("\n").map((line) => line.trim()).filter((line) => line !== "");
  // git answers relative to the folder it ran in when the git directory is below it.
  return lines.length === names.length ? lines.map((line) => absolute(wt, line)) : null;
}

interface SnapshotPlaces {
  tempIndex: string;
  realIndex: string;
  /** null on a branch without commits. */
  head: string | null;
}

/**
 * The snapshot's temporary index, the worktree's own index and HEAD's commit, in one run of
 * git: on a large worktree every process start counts against the checkpoint's cost.
 */
async function snapshotPlaces(wt: string, paneId: string, seq: number): Promise<SnapshotPlaces | null> {
  const result = await runGit(wt, ["rev-parse", "--git-path", snapshotIndexName(paneId, seq),
    "--git-path", "index", "--verify", "-q", "HEAD"]);
  const lines = result.stdout.split("\n").map((line) => line.trim()).filter((line) => line !== "");
  // Without a commit to resolve, git still prints the paths and then fails.
  if (lines.length < 2 || (result.success && lines.length !== 3)) return null;
  return {
    tempIndex: absolute(wt, lines[0]!),
    realIndex: absolute(wt, lines[1]!),
    head: result.success ? lines[2]! : null,
  };
}

const removeQuietly = (path: string): Promise<void> => fs.remove(path).catch(() => {});

/**
 * Starts the temporary index as a copy of the worktree's own, whose file stat data lets
 * `add -A` skip hashing every unchanged file. The copy keeps the original's times, so git
 * judges its same-second (racy) entries exactly as it would in the original. Without an index
 * to copy (a branch without commits may have none) the temporary index starts empty and
 * everything is hashed.
 */
async function seedIndex(places: SnapshotPlaces): Promise<void> {
  await removeQuietly(places.tempIndex);
  if (places.head === null) return;
  try {
    await fs.copyFile(places.realIndex, places.tempIndex);
  } catch {
    await removeQuietly(places.tempIndex);
  }
}

/** Commits the worktree as it is under checkpoint ref `seq` of the pane; the commit id, or null. */
export async function snapshotCheckpoint(wt: string, paneId: string, seq: number,
  message: string): Promise<string | null> {
  let tempIndex: string | null = null;
  try {
    const places = await snapshotPlaces(wt, paneId, seq);
    if (places === null) return null;
    tempIndex = places.tempIndex;
    await seedIndex(places);
    const env = { GIT_INDEX_FILE: tempIndex };
    if (!(await runGit(wt, ["add", "-A"], env)).success) return null;
    const tree = await runGit(wt, ["write-tree"], env);
    if (!tree.success) return null;
    const parent = places.head === null ? [] : ["-p", places.head];
    const commit = await runGit(wt, ["commit-tree", tree.stdout.trim(), ...parent, "-m", message],
      { ...env, ...checkpointIdentity(seq) });
    if (!commit.success) return null;
    const oid = commit.stdout.trim();
    const ref = await runGit(wt, ["update-ref", checkpointRefName(paneId, seq), oid]);
    return ref.success ? oid : null;
  } catch {
    return null;
  } finally {
    if (tempIndex !== null) await removeQuietly(tempIndex);
  }
}

export interface RestorePlan {
  restore: string[];
  remove: string[];
}

/** Files to take back from the checkpoint, and files it did not have. */
export function restorePlan(changes: readonly FileChange[]): RestorePlan {
  const plan: RestorePlan = { restore: [], remove: [] };
  for (const change of changes) {
    if (change.status === "added") {
      plan.remove.push(change.path);
    } else if (change.status === "renamed" && change.oldPath !== undefined) {
      plan.restore.push(change.oldPath);
      plan.remove.push(change.path);
    } else {
      plan.restore.push(change.path);
    }
  }
  return plan;
}

/** Groups paths so that each group's (length + 3) sum stays below `limit`; a longer path is a group alone. */
export function checkoutBatches(paths: readonly string[], limit = CHECKOUT_BATCH_LIMIT): string[][] {
  const batches: string[][] = [];
  let batch: string[] = [];
  let size = 0;
  for (const path of paths) {
    const cost = path.length + 3;
    if (batch.length > 0 && size + cost >= limit) {
      batches.push(batch);
      batch = [];
      size = 0;
    }
    batch.push(path);
    size += cost;
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}

/** A restore that failed after its safety snapshot: the worktree may be partly rewritten. */
export class RestoreError extends Error {
  override name = "RestoreError";
  /** The undo point: the worktree as it was before the restore began. */
  readonly safetyOid: string;
  readonly safetySeq: number;

  constructor(message: string, safetyOid: string, safetySeq: number) {
    super(message);
    this.safetyOid = safetyOid;
    this.safetySeq = safetySeq;
  }
}

// File names are names, never patterns: a file called "*" or ":(glob)…" must not widen a checkout.
const LITERAL_PATHS = { GIT_LITERAL_PATHSPECS: "1" };

/**
 * Checks the paths out of the checkpoint through a temporary index seeded from HEAD, so the
 * user's index keeps what it had staged.
 */
async function checkoutFromCheckpoint(wt: string, oid: string, paths: readonly string[]): Promise<void> {
  const index = (await gitPaths(wt, [RESTORE_INDEX_NAME]))?.[0];
  const env: Record<string, string> = { ...LITERAL_PATHS };
  if (index !== undefined) {
    env.GIT_INDEX_FILE = index;
    await runGit(wt, ["read-tree", "HEAD"], env);
  }
  try {
    for (const batch of checkoutBatches(paths)) {
      const result = await runGit(wt, ["checkout", oid, "--", ...batch], env);
      if (!result.success) throw gitError(result, "checkout from checkpoint failed");
    }
  } finally {
    if (index !== undefined) await removeQuietly(index);
  }
}

/** Rewrites the worktree to checkpoint `oid` after a safety snapshot, whose id it returns. */
export async function restoreToCheckpoint(wt: string, paneId: string, oid: string): Promise<{ safetyOid: string }> {
  checkedOid(oid);
  const safetySeq = -Date.now();
  const safetyOid = await snapshotCheckpoint(wt, paneId, safetySeq, SAFETY_MESSAGE);
  if (safetyOid === null) throw new Error(SAFETY_REFUSAL);
  try {
    // Against the safety snapshot, which is the worktree with its untracked files: comparing
    // with the worktree itself would have git write refreshed stat data into the user's index.
    // Renames but never copies, whatever the user's diff.renames says: a copy's new path is
    // not in the checkpoint, so checking it out would fail.
    const diff = await gitOutput(wt, ["-c", "core.quotepath=false", "-c", "diff.renames=true", "diff", "--name-status",
      "-z", oid, safetyOid], "checkpoint diff failed");
    const plan = restorePlan(parseNameStatus(diff));
    if (plan.restore.length > 0) await checkoutFromCheckpoint(wt, oid, plan.restore);
    for (const path of plan.remove) await removeQuietly(joinPath(wt, path));
  } catch (e) {
    throw new RestoreError(e instanceof Error ? e.message : String(e), safetyOid, safetySeq);
  }
  return { safetyOid };
}

/** Deletes every checkpoint ref of the pane, safety snapshots included. */
export async function cleanupCheckpointRefs(repo: string, paneId: string): Promise<void> {
  const refs = await runGit(repo, ["for-each-ref", "--format=%(refname)", checkpointRefPrefix(paneId)]);
  if (!refs.success) return;
  for (const line of refs.stdout.split("\n")) {
    const ref = line.trim();
    if (ref !== "") await runGit(repo, ["update-ref", "-d", ref]);
  }
}

/** What changed between the checkpoint commit and the worktree as it is now. */
export async function diffSinceCheckpoint(wt: string, oid: string): Promise<DiffEntry[]> {
  return diffAgainst(wt, checkedOid(oid));
}
