// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { registerPaneInput } from "../../workspace/terminal/paneInput";
import type { Pane } from "../../workspace/records";
import { tab } from "../../workspace/testFixtures";
import { useWorkspaceStore } from "../../workspace/workspaceStore";
import type { CheckpointRecord, DiffEntry, WorktreeStatus } from "../types";
import { resetWorktreesPanelForTests, WorktreesPanel } from "./WorktreesPanel";

const git = vi.hoisted(() => ({
  isGitRepo: vi.fn(),
  listWorktreeStatus: vi.fn(),
  currentBranch: vi.fn(),
  worktreeDiff: vi.fn(),
  revertFileToBase: vi.fn(),
  commitAllInWorktree: vi.fn(),
  mergeBranch: vi.fn(),
  pushBranch: vi.fn(),
  remoteUrl: vi.fn(),
  pullRequestUrl: vi.fn(),
  deleteBranch: vi.fn(),
  resolveBranchName: vi.fn(),
  removeWorktree: vi.fn(),
  cleanupAfterWorktree: vi.fn(),
  restore: vi.fn(),
  diffSinceCheckpoint: vi.fn(),
  checkpoints: [] as CheckpointRecord[],
  openUrl: vi.fn(),
}));
vi.mock("../gitLayer", () => git);
vi.mock("../worktrees", () => {
  const norm = (p: string) => p.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();
  return {
    WORKTREE_BRANCH_TEMPLATE: "tarsel/{{task_slug}}",
    removeWorktree: git.removeWorktree,
    samePath: (a: string, b: string) => norm(a) === norm(b),
    isPathInside: (p: string, f: string) => norm(p) === norm(f) || norm(p).startsWith(`${norm(f)}/`),
  };
});
vi.mock("../checkpointStore", () => ({
  useCheckpoints: (paneId: string | null) => (paneId ? git.checkpoints : []),
  paneForWorktree: () => null,
  restore: git.restore,
  cleanupAfterWorktree: git.cleanupAfterWorktree,
}));
vi.mock("../checkpoints", () => ({ diffSinceCheckpoint: git.diffSinceCheckpoint }));
vi.mock("../../foundation/opener", () => ({ openUrl: git.openUrl }));
// The editor needs a real browser: the diff reports a cursor on line 12 instead.
vi.mock("./DiffView", () => ({
  DiffView: ({ onCursorLine }: { onCursorLine?: (line: number) => void }) => {
    useEffect(() => onCursorLine?.(12), [onCursorLine]);
    return <div data-testid="diff" />;
  },
}));

const REPO = "/src/app";
const WT = "/src/app-worktrees/tarsel-fix";
const worktrees: WorktreeStatus[] = [
  { path: REPO, branch: "main", head: "1111111", isMain: true, dirty: false },
  { path: WT, branch: "tarsel/fix", head: "abcdef1", isMain: false, dirty: true },
  { path: "/src/app-worktrees/old", branch: null, head: null, isMain: false, dirty: null },
];
const twelveLines = Array.from({ length: 15 }, (_, i) => `  line ${i + 1} \`x\`  `).join("\n");
const entry = (path: string, extra: Partial<DiffEntry> = {}): DiffEntry => ({
  path, status: "modified", base: "", current: twelveLines, uncommitted: false, ...extra,
});

/** The active tab holds the repository's shell and, unless left out, the agent in the worktree. */
function openWorkspace(agentInside = true, panes: Pane[] = [{ id: "pane-shell", cwd: REPO }]) {
  const agent: Pane = { id: "pane-agent", cwd: WT, worktree: { repoPath: REPO, branch: "tarsel/fix", path: WT } };
  const all = agentInside ? [...panes, agent] : panes;
  useWorkspaceStore.setState({ tabs: [tab("split", all)], activeTabId: "tab-1", checkpointRestore: false });
}

beforeEach(() => {
  for (const fn of Object.values(git)) if (typeof fn === "function") fn.mockReset();
  git.checkpoints = [];
  resetWorktreesPanelForTests();
  git.isGitRepo.mockResolvedValue(true);
  git.listWorktreeStatus.mockResolvedValue(worktrees);
  git.currentBranch.mockResolvedValue("main");
  git.worktreeDiff.mockResolvedValue([entry("src/a.ts", { uncommitted: true }), entry("b.md", { status: "added" })]);
  git.removeWorktree.mockResolvedValue({ removed: true, dirtyBlocked: false });
  git.cleanupAfterWorktree.mockResolvedValue(undefined);
  git.pullRequestUrl.mockReturnValue(null);
  git.remoteUrl.mockResolvedValue("https://gitlab.example/x.git");
  openWorkspace();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const removeButton = () => screen.getAllByRole("button", { name: "Remove worktree" })[0]!;
const click = async (element: HTMLElement) => {
  await act(async () => void fireEvent.click(element));
};
const openReview = async () => {
  render(<WorktreesPanel />);
  await click((await screen.findAllByRole("button", { name: "Review changes" }))[0]!);
  await screen.findByTestId("diff");
};

describe("the list", () => {
  it.each<[string, () => void, string]>([
    ["no folder", () => openWorkspace(false, [{ id: "pane-empty" }]), "No folder open"],
    ["not a repository", () => git.isGitRepo.mockResolvedValue(false), "Not a git repository"],
    ["no worktrees", () => git.listWorktreeStatus.mockResolvedValue([]), "No worktrees yet"],
    ["git failing", () => git.listWorktreeStatus.mockRejectedValue(new Error("fatal: bad object")), "fatal: bad object"],
  ])("shows %s", async (_, given, text) => {
    given();
    render(<WorktreesPanel />);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it("names the repository and shows each worktree's badge, head, and what can be reviewed", async () => {
    render(<WorktreesPanel />);
    expect(await screen.findByText("Worktrees · app")).toBeTruthy();
    const rows = [...document.querySelectorAll(".hv-wt-row")].map((row) => [
      row.querySelector(".hv-wt-branch")?.textContent,
      row.querySelector(".hv-wt-badge")?.textContent ?? null,
      row.querySelector(".hv-wt-head")?.textContent ?? null,
    ]);
    expect(rows).toEqual([
      ["main", "main", "1111111"],
      ["tarsel/fix", "uncommitted", "abcdef1"],
      ["(detached)", null, null],
    ]);
    const review = screen.getAllByRole("button", { name: "Review changes" });
    expect(review.map((b) => [b.title, (b as HTMLButtonElement).disabled])).toEqual([
      ["Review diff vs base, then merge", false],
      ["Detached HEAD: no branch to review or merge", true],
    ]);
  });
});

describe("removing a worktree", () => {
  it("arms, then reports uncommitted changes and arms a forced removal, which discards them", async () => {
    openWorkspace(false);
    git.removeWorktree.mockResolvedValueOnce({ removed: false, dirtyBlocked: true });
    render(<WorktreesPanel />);
    await screen.findByText("tarsel/fix");
    const button = removeButton();
    await click(button);
    expect([button.title, git.removeWorktree.mock.calls.length]).toEqual(["Click again to remove worktree + branch", 0]);
    await click(button);
    expect(screen.getByRole("alert").textContent).toBe(
      '"tarsel-fix" has uncommitted changes. Click Remove again to DISCARD them and force-remove, or open Review to merge/commit first.',
    );
    expect(button.title).toBe("Click to DISCARD uncommitted changes and force-remove");
    await click(button);
    expect(git.removeWorktree.mock.calls).toEqual([[REPO, WT, undefined], [REPO, WT, { force: true }]]);
    expect(git.cleanupAfterWorktree).toHaveBeenCalledWith(REPO, WT);
    expect(git.deleteBranch).toHaveBeenCalledWith(REPO, "tarsel/fix");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(git.listWorktreeStatus).toHaveBeenCalledTimes(2);
  });

  it("forgets the forced removal and its warning after 3 s", async () => {
    openWorkspace(false);
    git.removeWorktree.mockResolvedValue({ removed: false, dirtyBlocked: true });
    render(<WorktreesPanel />);
    await screen.findByText("tarsel/fix");
    vi.useFakeTimers();
    await click(removeButton());
    await click(removeButton());
    expect(screen.getByRole("alert")).toBeTruthy();
    await act(async () => void vi.advanceTimersByTime(3000));
    expect([screen.queryByRole("alert"), removeButton().title]).toEqual([null, "Remove worktree"]);
  });
});

describe("a terminal inside the worktree", () => {
  it.each<[string, () => Promise<void>, string]>([
    [
      "blocks removal",
      async () => {
        render(<WorktreesPanel />);
        await screen.findByText("tarsel/fix");
        await click(removeButton());
        await click(removeButton());
      },
      "A terminal is open inside this worktree. Close it before removing.",
    ],
    [
      "blocks merging before anything is committed",
      async () => {
        await openReview();
        cleanup();
        render(<WorktreesPanel />);
        await click(await screen.findByRole("button", { name: "Commit & Merge" }));
      },
      "A terminal is open inside this worktree. Close it before merging (its working directory is about to be removed).",
    ],
  ])("%s", async (_, attempt, message) => {
    openWorkspace(false, [{ id: "pane-shell", cwd: REPO }, { id: "pane-deep", cwd: `${WT.toUpperCase()}/src/` }]);
    await attempt();
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect([git.removeWorktree, git.commitAllInWorktree, git.mergeBranch].map((fn) => fn.mock.calls.length)).toEqual([0, 0, 0]);
  });
});

describe("the review", () => {
  it("stages a comment on line 12 in the agent's terminal without Enter, then clears it", async () => {
    const typed: string[] = [];
    const off = registerPaneInput("pane-agent", (text) => typed.push(text));
    await openReview();
    const box = screen.getByPlaceholderText("Comment on a.ts:12, sent to the agent running in this worktree…");
    fireEvent.change(box, { target: { value: "  rename it \n  please  " } });
    fireEvent.keyDown(box, { key: "Enter", shiftKey: true });
    expect(typed).toEqual([]);
    vi.useFakeTimers();
    fireEvent.keyDown(box, { key: "Enter" });
    expect(typed).toEqual(["Review feedback on src/a.ts:12 (`line 12 `x``): rename it please. Please address this."]);
    expect([(box as HTMLTextAreaElement).value, screen.getByRole("status").textContent]).toEqual([
      "",
      "Staged in the agent's terminal: press Enter there to send.",
    ]);
    act(() => void vi.advanceTimersByTime(6000));
    expect(screen.queryByRole("status")).toBeNull();
    off();
  });

  it.each<[string, boolean, string]>([
    ["its pane is not mounted", true, "Couldn't reach the pane. Visit its tab once, then retry."],
    ["no pane is inside", false, "No terminal is open inside this worktree: the agent's pane is gone."],
  ])("says so when %s", async (_, agentInside, status) => {
    openWorkspace(agentInside);
    await openReview();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "hm" } });
    fireEvent.click(screen.getByRole("button", { name: "Send comment to agent" }));
    expect(screen.getByRole("status").textContent).toBe(status);
  });

  it.each<[string, { removed: boolean; dirtyBlocked: boolean }, string | null]>([
    ["merges, removes the worktree and its branch", { removed: true, dirtyBlocked: false }, null],
    [
      "reports a worktree left behind by untracked files",
      { removed: false, dirtyBlocked: true },
      "tarsel/fix merged, but its worktree still has uncommitted or untracked files, so it was left in place. Commit or discard them, then remove it.",
    ],
    [
      "reports a worktree that would not go",
      { removed: false, dirtyBlocked: false },
      "tarsel/fix merged, but its worktree could not be removed, so it was left in place.",
    ],
  ])("commits pending work first and %s", async (_, outcome, message) => {
    openWorkspace(false);
    git.removeWorktree.mockResolvedValue(outcome);
    await openReview();
    expect(screen.getByText(/This worktree has uncommitted changes \(marked ●\)/)).toBeTruthy();
    await click(screen.getByRole("button", { name: "Commit & Merge" }));
    expect(git.commitAllInWorktree).toHaveBeenCalledWith(WT, "Tarsel: commit pending work before merging tarsel/fix");
    expect(git.mergeBranch).toHaveBeenCalledWith(REPO, "tarsel/fix", "main");
    expect(git.deleteBranch.mock.calls.length).toBe(message === null ? 1 : 0);
    if (message === null) expect(await screen.findByText("Worktrees · app")).toBeTruthy();
    else expect(screen.getByRole("alert").textContent).toBe(message);
  });

  it("pushes to a remote that is not GitHub and says the pull request is the user's to open", async () => {
    await openReview();
    await click(screen.getByRole("button", { name: "Push and open pull request" }));
    expect(git.commitAllInWorktree).toHaveBeenCalledWith(WT, "Tarsel: commit pending work before opening a PR for tarsel/fix");
    expect(git.pushBranch).toHaveBeenCalledWith(WT, "tarsel/fix");
    expect(git.pullRequestUrl).toHaveBeenCalledWith("https://gitlab.example/x.git", "main", "tarsel/fix");
    expect(screen.getByRole("alert").textContent).toBe(
      "Pushed tarsel/fix. The remote is not GitHub, so open the pull request there yourself.",
    );
    expect(git.openUrl).not.toHaveBeenCalled();
  });

  it("discards an added file on the second click within 4 s and selects what is left", async () => {
    await openReview();
    await click(screen.getByRole("button", { name: "A b.md" }));
    const discard = screen.getByRole("button", { name: "Discard changes to b.md" });
    expect(discard.title).toBe("Delete this file: it did not exist on the base branch");
    await click(discard);
    expect(discard.textContent).toBe("Click again to delete");
    git.worktreeDiff.mockResolvedValue([entry("src/a.ts")]);
    await click(screen.getByRole("button", { name: "Confirm discard of b.md" }));
    expect(git.revertFileToBase).toHaveBeenCalledWith(WT, "main", { path: "b.md", status: "added", oldPath: undefined });
    expect(screen.getByRole("button", { name: "Discard changes to a.ts" })).toBeTruthy();
  });
});

describe("checkpoints", () => {
  const checkpoint = (oid: string, label: string, at: number): CheckpointRecord => ({
    oid, seq: 1, label, command: label, at,
  });

  it("opens the diff since a checkpoint, and closes it with git's message when that fails", async () => {
    git.checkpoints = [checkpoint("c1", "make", Date.now())];
    git.diffSinceCheckpoint.mockResolvedValueOnce([]).mockRejectedValueOnce(new Error("fatal: bad object c1"));
    render(<WorktreesPanel />);
    await click(await screen.findByRole("button", { name: "1 checkpoint" }));
    await click(screen.getByRole("button", { name: "Diff since checkpoint" }));
    expect(screen.getByRole("region", { name: "Checkpoint diff" }).textContent).toContain("Changes since “make”");
    expect(await screen.findByText("No changes since this checkpoint.")).toBeTruthy();
    await click(screen.getByRole("button", { name: "Close checkpoint diff" }));
    await click(screen.getByRole("button", { name: "Diff since checkpoint" }));
    expect(await screen.findByText("fatal: bad object c1")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Checkpoint diff" })).toBeNull();
    expect(git.diffSinceCheckpoint).toHaveBeenCalledWith(WT, "c1");
  });

  it("lists them newest first and shows a refused restore as the setting to turn on", async () => {
    const now = Date.now();
    git.checkpoints = [checkpoint("c1", "echo a > a.txt", now - 125_000), checkpoint("c2", "rm x.txt", now - 2_000)];
    useWorkspaceStore.setState({ checkpointRestore: true });
    git.restore.mockRejectedValue(new Error("restore-disabled"));
    render(<WorktreesPanel />);
    await click(await screen.findByRole("button", { name: "2 checkpoints" }));
    const rows = [...document.querySelectorAll(".hv-wt-checkpoint")].map((row) => row.textContent);
    expect(rows).toEqual(["rm x.txtjust now", "echo a > a.txt2m ago"]);
    await click(screen.getAllByRole("button", { name: "Restore to checkpoint" })[0]!);
    expect(screen.getByText("Restore to “rm x.txt”? This reverts files changed since then (a safety snapshot is taken first).")).toBeTruthy();
    await click(screen.getByRole("button", { name: "Confirm restore" }));
    expect(git.restore).toHaveBeenCalledWith("pane-agent", WT, "c2");
    expect(screen.getByRole("alert").textContent).toBe("Restore is off. Turn on Checkpoint restore in Settings, Workspace.");
  });
});

describe("a new agent in a worktree", () => {
  it.each<[string, () => void, string]>([
    ["no folder", () => openWorkspace(false, [{ id: "pane-empty" }]), "Open a folder first — a worktree needs a git repository."],
    ["no repository", () => git.isGitRepo.mockResolvedValue(false), "The current folder is not a git repository."],
    ["no free pane", () => {
      vi.spyOn(useWorkspaceStore.getState(), "launchAgentInWorktree").mockRejectedValue(new Error("No free pane"));
    }, "No free pane"],
  ])("shows why it cannot start with %s", async (_, given, message) => {
    given();
    git.resolveBranchName.mockReturnValue("tarsel/x");
    render(<WorktreesPanel />);
    await click(screen.getByRole("button", { name: "New agent in worktree" }));
    await click(screen.getByRole("button", { name: "Create" }));
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(screen.getByRole("button", { name: "Create" })).toBeTruthy();
  });

  it("names the branch after the task and launches the typed command in the repository", async () => {
    git.resolveBranchName.mockReturnValue("tarsel/fix-the-login");
    let finish: (path: string) => void = () => {};
    const launch = vi
      .spyOn(useWorkspaceStore.getState(), "launchAgentInWorktree")
      .mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    render(<WorktreesPanel />);
    await click(screen.getByRole("button", { name: "New agent in worktree" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Command" }), { target: { value: "sh ./agent.sh" } });
    fireEvent.change(screen.getByRole("textbox", { name: "What should it work on?" }), {
      target: { value: "Fix the login page, then the logout page as well please" },
    });
    await click(screen.getByRole("button", { name: "Create" }));
    expect(screen.getByRole("button", { name: "Creating…" })).toHaveProperty("disabled", true);
    const [[template, options]] = git.resolveBranchName.mock.calls as [[string, { taskSlug: string; taskId: string }]];
    expect([template, options.taskSlug, options.taskId]).toEqual([
      "tarsel/{{task_slug}}",
      "Fix the login page, then the logout page",
      expect.stringMatching(/^task-/),
    ]);
    expect(launch).toHaveBeenCalledWith(
      {
        name: "sh ./agent.sh",
        cliCommand: "sh ./agent.sh",
        initialPrompt: "Fix the login page, then the logout page as well please",
      },
      REPO,
      "tarsel/fix-the-login",
    );
    expect(screen.getByRole("form")).toBeTruthy();
    await act(async () => finish(`${REPO}-worktrees/tarsel-fix-the-login`));
    expect(screen.queryByRole("form")).toBeNull();
  });
});
