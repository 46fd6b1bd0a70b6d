// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setHomeFolderForTests } from "../../foundation/platform";
import { checkpointsFor, clearPane } from "../../git/checkpointStore";
import { git, installRealGitBridge, makeRepo, removeRepo } from "../../git/testing/realGitBridge";
import { useRailStore } from "../../frame/railStore";
import { setPaneBlocks } from "../paneBlocks";
import type { CommandBlock } from "../blocks/types";
import { usePreviewRequest } from "../browser/previewRequest";
import type { LayoutId, Pane } from "../records";
import { agent, pane, plainPanes, tab } from "../testFixtures";
import { useWorkspaceStore } from "../workspaceStore";
import { PaneFrame } from "./PaneFrame";
import { answerConfirm, block, openWorkspace, runningBlock, store } from "./viewsFixtures";

vi.mock("../terminal/TerminalPane", async () => ({
  TerminalPane: (await import("./viewsFixtures")).FakeTerminalPane,
}));

/** Renders the frame of `paneId` as the grid would, following the store. */
function Frame({ paneId }: { paneId: string }) {
  const t = useWorkspaceStore((state) => state.activeTab());
  const p = t.panes.find((candidate) => candidate.id === paneId);
  if (!p) return null;
  return (
    <PaneFrame tabId={t.id} layoutId={t.layoutId} pane={p} active={t.activePaneId === p.id}
      visible />
  );
}

function showPane(layoutId: LayoutId, panes: Pane[], paneId = panes[0]?.id ?? "") {
  openWorkspace([tab(layoutId, panes)]);
  render(<Frame paneId={paneId} />);
  return screen.getByRole("region");
}

const footer = (frame: HTMLElement) => frame.querySelector("footer") as HTMLElement;

beforeEach(() => {
  useRailStore.setState(useRailStore.getInitialState(), true);
  usePreviewRequest.setState(usePreviewRequest.getInitialState(), true);
});
afterEach(() => {
  cleanup();
  setHomeFolderForTests(undefined);
});

describe("PaneFrame header", () => {
  it.each<[LayoutId, string, boolean]>([
    ["quad", "Split this pane", false],
    ["fourteen", "Split this pane", false],
    ["sixteen", "This layout is already at its maximum panes", true],
  ])("split in %s: tooltip %j, unavailable %s", (layoutId, tooltip, unavailable) => {
    const count = { quad: 4, fourteen: 14, sixteen: 16 }[layoutId as string] as number;
    const frame = showPane(layoutId, plainPanes(count, "/w/app"));
    const split = within(frame).getByRole("button", { name: "Split this pane" });
    expect(split.title).toBe(tooltip);
    expect(split.getAttribute("aria-disabled")).toBe(unavailable ? "true" : null);

    fireEvent.click(split);
    expect(store().activeTab().panes).toHaveLength(unavailable ? 16 : count + 2);
  });

  it.each<[string, Pane, string, string]>([
    ["plain terminal", pane("p1", { cwd: "/w/app/" }), "Terminal", "app"],
    ["agent", agent("p1", { name: "Codex" }), "Codex", "~"],
    ["browser", pane("p1", { kind: "browser", cwd: "/" }), "Preview", "/"],
    ["thread", { ...agent("p1", { name: "Codex" }), kind: "thread" }, "Thread", "~"],
  ])("names a %s pane and its folder", (_kind, p, title, folder) => {
    const frame = showPane("single", [p]);
    expect(frame.getAttribute("aria-label")).toBe(title);
    expect(frame.querySelector(".hv-pane-folder")?.textContent).toBe(folder);
  });

  it.each<[string, Pane, string | undefined, string, string]>([
    ["without a folder", pane("p1"), "/home/me", "/home/me", "~"],
    ["with an empty folder", pane("p1", { cwd: "" }), "/home/me", "/home/me", "~"],
    ["with its own folder", pane("p1", { cwd: "/w/app" }), "/home/me", "/w/app", "app"],
    ["without a known home", pane("p1"), undefined, "", "~"],
  ])("starts a terminal %s in the right folder", (_case, p, home, started, label) => {
    setHomeFolderForTests(home);
    const frame = showPane("single", [p]);
    expect(screen.getByTestId("terminal-p1").dataset.cwd).toBe(started);
    // The header and the saved record still say the pane has no folder of its own.
    expect(frame.querySelector(".hv-pane-folder")?.textContent).toBe(label);
    expect(store().activeTab().panes[0]?.cwd).toBe(p.cwd);
  });

  it("switches kinds, shows the browser instead of a terminal, and closes", () => {
    const frame = showPane("split", [pane("p1"), pane("p2")]);
    expect(screen.getByTestId("terminal-p1")).toBeTruthy();
    expect(within(frame).getByRole("button", { name: "Terminal" }).getAttribute("aria-pressed"))
      .toBe("true");

    fireEvent.click(within(frame).getByRole("button", { name: "Browser preview" }));
    expect(store().activeTab().panes[0]?.kind).toBe("browser");
    expect(screen.queryByTestId("terminal-p1")).toBeNull();
    expect(within(frame).getByRole("toolbar", { name: "Browser" })).toBeTruthy();

    // Closing never asks, even while the pane works.
    setPaneBlocks("p1", [runningBlock()]);
    const confirm = answerConfirm(false);
    fireEvent.click(screen.getByRole("button", { name: "Close pane" }));
    expect(confirm).not.toHaveBeenCalled();
    expect(store().activeTab().panes.map((p) => p.id)).toEqual(["p2"]);
  });

  it("becomes the active pane when pressed anywhere, but not by its close button", () => {
    openWorkspace([tab("split", [pane("p1"), pane("p2")])]);
    render(<Frame paneId="p2" />);
    const frame = screen.getByRole("region");
    expect(frame.classList.contains("hv-pane-active")).toBe(false);

    fireEvent.pointerDown(screen.getByRole("button", { name: "Close pane" }));
    expect(store().activeTab().activePaneId).toBe("p1");
    fireEvent.pointerDown(screen.getByTestId("terminal-p2"));
    expect(store().activeTab().activePaneId).toBe("p2");
    expect(frame.classList.contains("hv-pane-active")).toBe(true);
    expect(frame.style.borderColor).toBe("var(--hv-border-active)");
  });

  it("opens and closes the More actions menu", () => {
    const frame = showPane("single", [pane("p1")]);
    const more = within(frame).getByRole("button", { name: "More actions" });
    fireEvent.click(more);
    expect(screen.getByRole("dialog", { name: "More actions" })).toBeTruthy();
    expect(more.getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("PaneFrame footer", () => {
  const waiting = block({ state: "running", exitCode: null, endedAt: null, awaitingInput: true });
  it.each<[string, CommandBlock[], string, string | null, boolean]>([
    ["no blocks", [], "ready", null, false],
    ["a running command", [runningBlock()], "working…", null, true],
    ["a prompt waiting on the user", [waiting], "needs you",
      "The output looks like a prompt waiting on you (heuristic)", true],
    ["auto mode", [block({ telemetry: { steps: [], working: false, autoMode: true } })],
      "auto mode on", null, false],
  ])("%s", (_case, blocks, word, tooltip, pulsing) => {
    const frame = showPane("split", [agent("a1", { cliCommand: "claude --resume" }), pane("p2")],
      "a1");
    act(() => setPaneBlocks("a1", blocks));
    const status = within(footer(frame)).getByText(word);
    expect(status.getAttribute("title")).toBe(tooltip);
    expect(footer(frame).querySelector(".hv-pane-status-dot-pulsing") !== null).toBe(pulsing);
    expect(within(footer(frame)).getByText("claude --resume")).toBeTruthy();
  });

  it("shows the worktree branch and opens a seen local address in the browser rail", () => {
    const worktree = { repoPath: "/w/app", branch: "tarsel/fix-login", path: "/w/app-wt/x" };
    const frame = showPane("single", [pane("p1", { cwd: "/w/app-wt/x", worktree })]);
    expect(within(footer(frame)).getByText("tarsel/fix-login")).toBeTruthy();
    expect(within(footer(frame)).queryByRole("button")).toBeNull();

    useRailStore.getState().hideRail();
    act(() => setPaneBlocks("p1", [block({ previewUrl: "http://localhost:5173/" })]));
    const preview = within(footer(frame)).getByRole("button", { name: /preview/ });
    expect(preview.title).toBe("Open http://localhost:5173/ in the embedded browser");
    fireEvent.click(preview);
    expect(useRailStore.getState()).toMatchObject({ railShown: true, railPanel: "Browser" });
    expect(usePreviewRequest.getState()).toEqual({ url: "http://localhost:5173/", openTick: 1 });
  });
});

describe("PaneFrame checkpoints", () => {
  it("takes a checkpoint when a command finishes in a worktree pane, and none in a plain pane", async () => {
    installRealGitBridge();
    const repo = makeRepo();
    try {
      const worktree = { repoPath: repo, branch: "main", path: repo };
      showPane("split", [pane("w1", { cwd: repo, worktree }), pane("p2", { cwd: repo })]);
      render(<Frame paneId="p2" />);
      act(() => {
        setPaneBlocks("w1", [block({ id: "blk-w1-1", command: "make" })]);
        setPaneBlocks("p2", [block({ id: "blk-p2-1", command: "make" })]);
      });
      await vi.waitFor(() => expect(checkpointsFor("w1").map((c) => c.label)).toEqual(["make"]));
      expect(git(repo, "for-each-ref", "--format=%(refname)", "refs/tarsel/").trim().split("\n"))
        .toEqual(["refs/tarsel/checkpoints/w1/1"]);
    } finally {
      clearPane("w1");
      removeRepo(repo);
    }
  });
});
