// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { selectFleetSection, useFleetSection } from "../fleet/fleetSection";
import { useEditorStore } from "../workspace/editor/editorStore";
import type { PendingPanel, Tab, WorkspaceMode } from "../workspace/records";
import { answerConfirm, working } from "../workspace/views/viewsFixtures";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { useRailStore } from "./railStore";
import { WorkspaceScreen } from "./WorkspaceScreen";

vi.mock("../workspace/terminal/TerminalPane", async () => ({
  TerminalPane: (await import("../workspace/views/viewsFixtures")).FakeTerminalPane,
}));

function tab(mode: WorkspaceMode = "space"): Tab {
  return {
    id: "tab-a",
    title: "app",
    color: "orange",
    mode,
    layoutId: "quad",
    panes: ["p1", "p2", "p3", "p4"].map((id) => ({ id, cwd: "/w/app" })),
    activePaneId: "p1",
  };
}

function openWorkspace(options: { mode?: WorkspaceMode; pending?: PendingPanel | null } = {}) {
  const clearPendingPanel = vi.fn(() => useWorkspaceStore.setState({ pendingPanel: null }));
  useWorkspaceStore.setState({
    view: "workspace",
    workspaceLive: true,
    tabs: [tab(options.mode)],
    activeTabId: "tab-a",
    pendingPanel: options.pending ?? null,
    clearPendingPanel,
  });
  return clearPendingPanel;
}

const pressed = (name: string) => screen.getByRole("button", { name }).getAttribute("aria-pressed");

beforeEach(() => {
  localStorage.clear();
  useRailStore.setState(useRailStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  document.body.className = "";
});

describe("WorkspaceScreen rail", () => {
  it("hides the rail from the chosen panel's own button and brings it back with Show rail", () => {
    openWorkspace();
    render(<WorkspaceScreen />);
    expect(screen.getByRole("heading", { name: "Command Blocks" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Show rail" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Command blocks" }));
    expect(screen.queryByRole("complementary", { name: "Right rail" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Show rail" }));
    expect(screen.getByRole("heading", { name: "Command Blocks" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Show rail" })).toBeNull();
  });

  it("keeps the chosen panel while the rail is collapsed and the screen remounted", () => {
    openWorkspace();
    const first = render(<WorkspaceScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Memory" }));
    expect(screen.getByRole("heading", { name: "Memory" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Collapse rail" }));
    expect(screen.queryByRole("heading", { name: "Memory" })).toBeNull();
    first.unmount();

    render(<WorkspaceScreen />);
    expect(screen.getByRole("heading", { name: "Memory" })).toBeTruthy();
    expect(pressed("Memory")).toBe("true");
  });
});

describe("WorkspaceScreen resize handles", () => {
  it.each([
    ["Resize right rail", -1000, "tarsel.railWidth", 720],
    ["Resize right rail", 1000, "tarsel.railWidth", 240],
    ["Resize right rail", -40, "tarsel.railWidth", 424],
    ["Resize file browser", 100, "tarsel.filesWidth", 324],
    ["Resize file browser", -1000, "tarsel.filesWidth", 140],
  ])("%s dragged by %d px stores %s = %d", (label, dx, key, expected) => {
    openWorkspace();
    render(<WorkspaceScreen />);
    const handle = screen.getByRole("separator", { name: label });
    const panel = screen.getByRole("complementary", {
      name: label === "Resize right rail" ? "Right rail" : "File browser",
    });

    fireEvent.pointerDown(handle, { button: 0, pointerId: 1, clientX: 1000 });
    expect(document.body.classList.contains("hv-col-resizing")).toBe(true);
    fireEvent.pointerMove(handle, { pointerId: 1, clientX: 1000 + dx / 2 });
    fireEvent.pointerMove(handle, { pointerId: 1, clientX: 1000 + dx });
    fireEvent.pointerUp(handle, { pointerId: 1, clientX: 1000 + dx });

    expect(panel.style.width).toBe(`${expected}px`);
    expect(localStorage.getItem(key)).toBe(String(expected));
    expect(document.body.classList.contains("hv-col-resizing")).toBe(false);

    // Moves after the release change nothing.
    fireEvent.pointerMove(handle, { pointerId: 1, clientX: 0 });
    expect(panel.style.width).toBe(`${expected}px`);
  });
});

describe("WorkspaceScreen centre panel", () => {
  it.each<[string, WorkspaceMode, PendingPanel | null, string, string]>([
    ["a space tab", "space", null, "Terminals", "Command Blocks"],
    ["a swarm tab", "swarm", null, "Fleet", "Command Blocks"],
    ["pending osric", "space", "osric", "Terminals", "Osric"],
    ["pending swarm", "space", "swarm", "Fleet", "Command Blocks"],
    ["pending terminals on a swarm tab", "swarm", "terminals", "Terminals", "Command Blocks"],
  ])("%s (%s, pending %s) → %s, rail %s", (_case, mode, pending, centre, railPanel) => {
    const clearPendingPanel = openWorkspace({ mode, pending });
    render(<WorkspaceScreen />);
    expect(pressed(centre)).toBe("true");
    expect(screen.getByRole("heading", { name: railPanel })).toBeTruthy();
    expect(clearPendingPanel).toHaveBeenCalledTimes(pending === null ? 0 : 1);
    expect(useWorkspaceStore.getState().pendingPanel).toBeNull();
  });

  it.each<[string, WorkspaceMode, PendingPanel | null]>([
    ["a swarm tab", "swarm", null],
    ["a pending swarm panel", "space", "swarm"],
  ])("%s opens the fleet on its Swarm section", (_case, mode, pending) => {
    selectFleetSection("queue");
    openWorkspace({ mode, pending });
    render(<WorkspaceScreen />);
    expect(useFleetSection.getState().section).toBe("swarm");
    expect(screen.getByRole("tab", { name: /Swarm/ }).getAttribute("aria-selected")).toBe("true");
  });

  it("keeps the chosen panel across tab switches, swarm tabs included", () => {
    openWorkspace();
    const swarm: Tab = { ...tab("swarm"), id: "tab-b", title: "swarm" };
    useWorkspaceStore.setState((s) => ({ tabs: [...s.tabs, swarm] }));
    render(<WorkspaceScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Mail" }));
    for (const id of ["tab-b", "tab-a", "tab-b"]) {
      act(() => useWorkspaceStore.getState().switchTab(id));
      expect([useWorkspaceStore.getState().activeTabId, pressed("Mail")]).toEqual([id, "true"]);
    }
  });

  it("shows one labelled cell per pane of the active tab's layout", () => {
    openWorkspace();
    render(<WorkspaceScreen />);
    expect(screen.getByRole("button", { name: /Quad/ }).title).toBe("Change layout");
    expect(screen.getAllByRole("region", { name: "Terminal" })).toHaveLength(4);
  });

  it("wraps the chosen centre panel in its own error screen", () => {
    openWorkspace();
    render(<WorkspaceScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Mail" }));
    expect(screen.getByRole("region", { name: "Mail" })).toBeTruthy();
    expect(screen.queryAllByRole("region", { name: "Terminal" })).toHaveLength(0);
  });
});

describe("WorkspaceScreen home button", () => {
  it("asks before going home while an agent works, and stays when refused", () => {
    openWorkspace();
    const codex = { id: "p1", agentConfig: { name: "Codex", cliCommand: "codex" } };
    useWorkspaceStore.setState({ tabs: [{ ...tab(), panes: [codex], activePaneId: "p1" }] });
    working("p1");
    const confirm = answerConfirm(false);
    render(<WorkspaceScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Home (closes the workspace)" }));
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(useWorkspaceStore.getState().view).toBe("workspace");
  });
});

describe("WorkspaceScreen and the open files", () => {
  it("shows the active tab's folder in the file browser and brings out the editor when a file opens", () => {
    openWorkspace();
    const withoutFolder = { ...tab(), id: "tab-b", panes: [{ id: "q1" }, { id: "q2", cwd: "/w/other" }] };
    useWorkspaceStore.setState({ tabs: [tab(), withoutFolder] });
    render(<WorkspaceScreen />);
    expect(useEditorStore.getState().workingFolder).toBe("/w/app");
    act(() => useWorkspaceStore.getState().switchTab("tab-b"));
    expect(useEditorStore.getState().workingFolder).toBe("/w/other");

    expect(screen.queryByRole("heading", { name: "Editor" })).toBeNull();
    act(() => useEditorStore.setState((state) => ({ openTick: state.openTick + 1 })));
    expect(screen.getByRole("heading", { name: "Editor" })).toBeTruthy();
    expect(screen.getByText("No files open")).toBeTruthy();
  });
});
