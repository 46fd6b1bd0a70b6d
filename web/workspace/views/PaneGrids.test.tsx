// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { plainPanes, tab } from "../testFixtures";
import { PaneGrids } from "./PaneGrids";
import { openWorkspace, store } from "./viewsFixtures";

vi.mock("../terminal/TerminalPane", async () => ({
  TerminalPane: (await import("./viewsFixtures")).FakeTerminalPane,
}));

const terminal = (paneId: string) => screen.queryByTestId(`terminal-${paneId}`);
const shownTerminals = () =>
  screen.queryAllByTestId(/^terminal-/).map((el) => el.dataset.testid?.slice("terminal-".length));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("PaneGrids", () => {
  it("starts the first tab's panes one after another, at most 2.6 s apart from the first", () => {
    const panes = plainPanes(16);
    openWorkspace([tab("sixteen", panes)]);
    render(<PaneGrids />);
    const grid = screen.getByRole("group", { name: "Panes of Workspace" });
    expect(grid.style.gridTemplateColumns).toBe("repeat(4, minmax(0, 1fr))");
    expect(screen.getAllByRole("region", { name: "Terminal" })).toHaveLength(16);

    // Pane i starts min(i × 180, 2600) ms after the tab's first render, not a moment before.
    let now = 0;
    const advanceTo = (ms: number) => {
      act(() => vi.advanceTimersByTime(ms - now));
      now = ms;
    };
    for (let i = 0; i < 16; i++) {
      const due = Math.min(i * 180, 2600);
      if (due > now) {
        advanceTo(due - 1);
        expect(terminal(`p${i + 1}`), `pane ${i} before ${due} ms`).toBeNull();
      }
      advanceTo(due);
      expect(terminal(`p${i + 1}`), `pane ${i} at ${due} ms`).not.toBeNull();
    }
    expect(shownTerminals()).toHaveLength(16);
  });

  it("shows a pane added after the first render at once", () => {
    openWorkspace([tab("quad", plainPanes(4, "/w/app"))]);
    render(<PaneGrids />);
    expect(shownTerminals()).toEqual(["p1"]);

    act(() => store().splitActivePane("/w/app"));
    const added = store().activeTab().panes.slice(4).map((pane) => pane.id);
    expect(added).toHaveLength(2);
    expect(shownTerminals()).toEqual(["p1", ...added]);
    act(() => vi.advanceTimersByTime(540));
    expect(shownTerminals()).toEqual(["p1", "p2", "p3", "p4", ...added]);
  });

  it("keeps visited tabs mounted but hidden and inert, and renders a tab only once visited", () => {
    openWorkspace([
      tab("single", [{ id: "a1" }], { id: "tab-a", title: "A" }),
      tab("single", [{ id: "b1" }], { id: "tab-b", title: "B" }),
    ]);
    render(<PaneGrids />);
    expect(terminal("b1")).toBeNull();

    act(() => store().switchTab("tab-b"));
    const hiddenA = screen.getByTestId("terminal-a1");
    expect(hiddenA.dataset.visible).toBe("false");
    expect(hiddenA.closest(".hv-grid")?.hasAttribute("inert")).toBe(true);
    expect(screen.getByTestId("terminal-b1").dataset.visible).toBe("true");

    act(() => store().switchTab("tab-a"));
    // The same element: tab A's terminal was never unmounted.
    expect(screen.getByTestId("terminal-a1")).toBe(hiddenA);
    expect(hiddenA.dataset.visible).toBe("true");
    expect(hiddenA.closest(".hv-grid")?.hasAttribute("inert")).toBe(false);
    expect(screen.getByTestId("terminal-b1").dataset.visible).toBe("false");

    act(() => store().closeTab("tab-b"));
    expect(terminal("b1")).toBeNull();
  });

  it("keeps the grids mounted but not visible under another centre panel", () => {
    openWorkspace([tab("single", [{ id: "a1" }])]);
    const view = render(<PaneGrids shown />);
    view.rerender(<PaneGrids shown={false} />);
    expect(screen.getByTestId("terminal-a1").dataset.visible).toBe("false");
  });
});
