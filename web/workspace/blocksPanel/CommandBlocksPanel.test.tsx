// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { makeBlock } from "../blocks/testBlocks";
import type { CommandBlock } from "../blocks/types";
import { setPaneBlocks, usePaneBlocks } from "../paneBlocks";
import { pane, tab } from "../testFixtures";
import { useWorkspaceStore } from "../workspaceStore";
import { CommandBlocksPanel } from "./CommandBlocksPanel";

let counter = 0;
/** Each block its own id, as the panel keys its cards by id. */
const block = (extra: Partial<CommandBlock> = {}): CommandBlock =>
  makeBlock({ id: `blk-${(counter += 1)}`, endedAt: 1500, ...extra });

const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join("\n");

function showPane(paneId: string) {
  useWorkspaceStore.setState({
    tabs: [tab("split", [pane("p1"), pane("p2")], { id: "tab-1", activePaneId: paneId })],
    activeTabId: "tab-1",
  });
}

const cards = () =>
  within(screen.getByRole("list", { name: "Command Blocks" })).getAllByRole("listitem");

/** The line count of every output box on screen. */
const shownLines = () =>
  [...document.querySelectorAll(".hv-block-output")].map(
    (box) => box.textContent?.split("\n").length,
  );

beforeEach(() => {
  usePaneBlocks.setState({ byPane: {} });
  showPane("p1");
});

afterEach(cleanup);

describe("CommandBlocksPanel", () => {
  it("lists the active pane's blocks oldest first with status, duration and output", () => {
    setPaneBlocks("p1", [
      block({ command: "make", output: "built\n\n  \n" }),
      block({ command: "grep x", exitCode: 2, endedAt: 65_400 }),
      block({ command: "", exitCode: null, output: "stray" }),
      block({ command: "npm run dev", state: "running", exitCode: null, endedAt: null }),
    ]);
    setPaneBlocks("p2", [block({ command: "other pane" })]);
    render(<CommandBlocksPanel />);

    const rows = cards().map((card) => [
      within(card).getByRole("img").getAttribute("aria-label"),
      card.querySelector(".hv-block-command")?.textContent,
      card.querySelector(".hv-block-duration")?.textContent ?? null,
    ]);
    expect(rows).toEqual([
      ["exit status 0", "make", "1.5s"],
      ["exit status 2", "grep x", "1m 5s"],
      ["finished, exit status unknown", "(no command captured)", "1.5s"],
      ["running", "npm run dev", null],
    ]);
    expect(screen.getByText("built").textContent).toBe("built");
    expect(screen.queryByText("other pane")).toBeNull();

    const copies = screen.getAllByRole("button", { name: "Copy command" });
    expect(copies.map((b) => [b.hasAttribute("disabled"), b.getAttribute("title")])).toEqual([
      [false, "Copy command"],
      [false, "Copy command"],
      [true, "No command was captured for this block"],
      [false, "Copy command"],
    ]);
  });

  it("shows the empty state, and follows the active pane", () => {
    setPaneBlocks("p1", [block({ command: "make" })]);
    showPane("p2");
    render(<CommandBlocksPanel />);
    expect(screen.getByText("No command blocks yet")).toBeTruthy();
    expect(
      screen.getByText(
        "Run a command in the terminal and it'll appear here as a scannable block — command, " +
          "output, exit status, and timing.",
      ),
    ).toBeTruthy();

    act(() => showPane("p1"));
    expect(cards()).toHaveLength(1);
  });

  it("collapses long output without rendering it and keeps the choice while it streams", () => {
    const short = block({ output: lines(20) });
    const growing = block({ state: "running", exitCode: null, endedAt: null, output: lines(3) });
    setPaneBlocks("p1", [short, growing]);
    render(<CommandBlocksPanel />);
    expect(screen.queryByRole("button", { name: /Show output/ })).toBeNull();
    expect(shownLines()).toEqual([20, 3]);

    // Past 20 lines the running block collapses by itself.
    act(() => setPaneBlocks("p1", [short, { ...growing, output: `${lines(25)}\n\n` }]));
    expect(shownLines()).toEqual([20]);
    fireEvent.click(screen.getByRole("button", { name: "Show output (25 lines)" }));
    expect(shownLines()).toEqual([20, 25]);

    act(() => setPaneBlocks("p1", [short, { ...growing, output: lines(30) }]));
    expect(shownLines()).toEqual([20, 30]);
    fireEvent.click(screen.getByRole("button", { name: "Hide output" }));
    expect(screen.getByRole("button", { name: "Show output (30 lines)" })).toBeTruthy();
    expect(shownLines()).toEqual([20]);
  });

  it("shows the agent's telemetry", () => {
    const telemetry = {
      shellCommands: 3,
      steps: [{ label: "Explore", toolUses: 12, tokens: "3.4k" }, { label: "Plan", toolUses: 1 }],
      autoMode: true as const,
      background: 2,
      working: true,
    };
    const single = { shellCommands: 1, steps: [], working: false };
    setPaneBlocks("p1", [block({ telemetry }), block({ telemetry: single })]);
    render(<CommandBlocksPanel />);
    const strips = [...document.querySelectorAll(".hv-block-telemetry")].map((strip) =>
      [...strip.children].map((line) => line.textContent?.trim()),
    );
    expect(strips).toEqual([
      [
        "Ran 3 shell commands",
        "working",
        "Explore · 12 tool uses · 3.4k tokens",
        "Plan · 1 tool use",
        "auto mode on (shift+tab to cycle)",
        "2 background",
      ],
      ["Ran 1 shell command"],
    ]);
  });

  it("copies the command and shows a check for 1200 ms", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    setPaneBlocks("p1", [block({ command: "git status" })]);
    render(<CommandBlocksPanel />);
    const copy = screen.getByRole("button", { name: "Copy command" });

    await act(async () => fireEvent.click(copy));
    expect(writeText).toHaveBeenCalledWith("git status");
    expect(copy.querySelector(".lucide-check")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1199));
    expect(copy.querySelector(".lucide-check")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(copy.querySelector(".lucide-check")).toBeNull();
    vi.useRealTimers();
  });

  it("offers a preview of a block's local address when a browser can take it", () => {
    const url = "http://localhost:5173/";
    setPaneBlocks("p1", [block({ previewUrl: url }), block()]);
    const open = vi.fn();
    const { rerender } = render(<CommandBlocksPanel onOpenPreview={open} />);
    const preview = screen.getByRole("button", { name: "Preview" });
    expect(preview.getAttribute("title")).toBe(`Open ${url} in the embedded browser`);
    fireEvent.click(preview);
    expect(open).toHaveBeenCalledWith(url);

    rerender(<CommandBlocksPanel />);
    expect(screen.queryByRole("button", { name: "Preview" })).toBeNull();
  });
});
