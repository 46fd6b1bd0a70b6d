// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { App } from "./App";
import { installFakeBridge, type FakeBridge } from "./foundation/fakeBridge";
import { OPEN_FOLDER_EVENT, signalReady } from "./foundation/ipc";
import { useSettingsDialog } from "./frame/frameSeams";
import { startOpenFolderEvents } from "./frame/openFolder";
import type { WorkspaceView } from "./workspace/records";
import { useWorkspaceStore, type WorkspaceState } from "./workspace/workspaceStore";

vi.mock("./frame/HomeView", () => ({ HomeView: () => <p>home view</p> }));
vi.mock("./frame/WizardView", () => ({ WizardView: () => <p>wizard view</p> }));
vi.mock("./frame/WorkspaceScreen", () => ({ WorkspaceScreen: () => <p>workspace screen</p> }));

const initial = useWorkspaceStore.getState();
let launch: ReturnType<typeof vi.fn<WorkspaceState["launchWorkspace"]>>;

beforeEach(() => {
  localStorage.clear();
  launch = vi.fn();
  useWorkspaceStore.setState(
    {
      ...initial,
      themeName: "Tarsel",
      view: "home",
      workspaceLive: false,
      launchWorkspace: launch,
    },
    true,
  );
  useSettingsDialog.setState({ open: false });
});

afterEach(cleanup);

describe("opening a folder from the native side", () => {
  let bridge: FakeBridge;
  let stopListening: () => void;

  beforeEach(() => {
    bridge = installFakeBridge();
    stopListening = startOpenFolderEvents();
  });

  afterEach(() => stopListening());

  it("opens a folder that arrived during start-up once the app is up", async () => {
    bridge.emit(OPEN_FOLDER_EVENT, "/home/u/early");
    await signalReady();
    expect(launch).not.toHaveBeenCalled();

    render(<App />);
    expect(launch.mock.calls).toEqual([
      [{ folder: "/home/u/early", layoutId: "single", mode: "space" }],
    ]);
  });

  it("opens each non-empty path and ignores every other payload", async () => {
    await signalReady();
    render(<App />);
    for (const payload of ["", null, 42, { folder: "/x" }, ["/x"]]) {
      act(() => bridge.emit(OPEN_FOLDER_EVENT, payload));
    }
    expect(launch).not.toHaveBeenCalled();

    act(() => bridge.emit(OPEN_FOLDER_EVENT, "/home/u/project"));
    act(() => bridge.emit(OPEN_FOLDER_EVENT, "/home/u/project"));
    expect(launch).toHaveBeenCalledTimes(2);
    expect(launch).toHaveBeenLastCalledWith({
      folder: "/home/u/project",
      layoutId: "single",
      mode: "space",
    });
  });
});

// The workspace screen and the wizard are loaded on first use.
async function lazyViewsLoaded(): Promise<void> {
  await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
}

describe("the main area", () => {
  it.each<[WorkspaceView, boolean, string[], "absent" | "shown" | "hidden"]>([
    ["home", false, ["home view"], "absent"],
    ["wizard", false, ["wizard view"], "absent"],
    ["home", true, ["home view"], "hidden"],
    ["wizard", true, ["wizard view"], "hidden"],
    ["workspace", true, [], "shown"],
  ])("view %s with a live workspace %s", async (view, workspaceLive, visible, workspace) => {
    useWorkspaceStore.setState({ view, workspaceLive });
    render(<App />);
    await lazyViewsLoaded();
    for (const text of ["home view", "wizard view"]) {
      expect(screen.queryByText(text) !== null).toBe(visible.includes(text));
    }
    const holder = screen.queryByText("workspace screen")?.parentElement ?? null;
    if (workspace === "absent") {
      expect(holder).toBeNull();
    } else {
      expect(holder?.hidden).toBe(workspace === "hidden");
      expect(holder?.hasAttribute("inert")).toBe(workspace === "hidden");
    }
  });

  it("keeps the same workspace screen mounted while another view is up", async () => {
    useWorkspaceStore.setState({ view: "workspace", workspaceLive: true });
    render(<App />);
    await lazyViewsLoaded();
    const before = screen.getByText("workspace screen");
    act(() => useWorkspaceStore.setState({ view: "wizard" }));
    await lazyViewsLoaded();
    act(() => useWorkspaceStore.setState({ view: "workspace" }));
    expect(screen.getByText("workspace screen")).toBe(before);
  });
});

describe("the frame", () => {
  it("applies the stored theme on mount and every later theme", () => {
    useWorkspaceStore.setState({ themeName: "Paper" });
    render(<App />);
    const bg = () => document.documentElement.style.getPropertyValue("--hv-bg");
    expect(bg()).toBe("#f5f5f0");
    act(() => useWorkspaceStore.setState({ themeName: "Tarsel" }));
    expect(bg()).toBe("#0a0a0f");
  });

  it("opens settings from the keyboard and closes them with Escape", () => {
    render(<App />);
    expect(screen.getByRole("button", { name: "Theme" })).toBeTruthy();
    fireEvent.keyDown(document.body, { key: ",", ctrlKey: true });
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
  });
});
