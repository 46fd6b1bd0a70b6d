// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";

import type { RecentWorkspace } from "../workspace/records";
import { useWorkspaceStore, type WorkspaceState } from "../workspace/workspaceStore";
import { useSettingsDialog } from "./frameSeams";
import { HomeView } from "./HomeView";
import { WizardView } from "./WizardView";

function recent(folder: string, extra: Partial<RecentWorkspace> = {}): RecentWorkspace {
  return {
    folder,
    layoutId: "quad",
    mode: "space",
    agentCount: 0,
    agents: [],
    openedAt: 1,
    ...extra,
  };
}

let launchWorkspace: Mock<WorkspaceState["launchWorkspace"]>;

beforeEach(() => {
  launchWorkspace = vi.fn<WorkspaceState["launchWorkspace"]>();
  useWorkspaceStore.setState({ view: "home", workspaceLive: false, recents: [], launchWorkspace });
  useSettingsDialog.setState({ open: false });
});

afterEach(cleanup);

describe("HomeView", () => {
  it("says there are no workspaces when nothing was opened yet", () => {
    render(<HomeView />);
    expect(screen.getByRole("heading", { name: "Workspaces" })).toBeTruthy();
    expect(screen.getByText("No workspaces yet.")).toBeTruthy();
  });

  it("lists local recents by folder name and agent count, and reopens one as it was", () => {
    useWorkspaceStore.setState({
      recents: [
        recent("/home/u/api", { layoutId: "six", mode: "swarm", agentCount: 2 }),
        recent("", { projectId: "p1", projectName: "Cloud only" }),
        recent("/home/u/site", { projectId: "p2", projectName: "Site" }),
        recent("/home/u/cli/", { agentCount: 1 }),
      ],
    });
    render(<HomeView />);

    const rows = screen.getAllByRole("listitem").map((row) => row.textContent);
    expect(rows).toEqual(["api2", "cli1"]);
    expect(screen.queryByText("No workspaces yet.")).toBeNull();
    const api = within(screen.getAllByRole("listitem")[0] as HTMLElement);
    expect(api.getByLabelText("2 agents")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: /api/ }));
    expect(launchWorkspace).toHaveBeenCalledExactlyOnceWith({
      folder: "/home/u/api",
      layoutId: "six",
      mode: "swarm",
    });
  });

  it.each(["New workspace", "Open a folder"])("%s opens the wizard", (name) => {
    render(<HomeView />);
    fireEvent.click(screen.getByRole("button", { name: new RegExp(name) }));
    expect(useWorkspaceStore.getState().view).toBe("wizard");
    expect(launchWorkspace).not.toHaveBeenCalled();
  });

  it("starts a single-pane workspace with Osric from the link", () => {
    render(<HomeView />);
    fireEvent.click(screen.getByRole("button", { name: "or talk to Osric, the Tarsel model" }));
    expect(launchWorkspace).toHaveBeenCalledExactlyOnceWith({
      layoutId: "single",
      mode: "space",
      panel: "osric",
    });
  });

  it("opens the settings dialog and leaves TarselVoice inert without a companion", () => {
    render(<HomeView />);
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(useSettingsDialog.getState().open).toBe(true);
    const voice = screen.getByRole("button", { name: "TarselVoice" });
    expect(voice.getAttribute("aria-disabled")).toBe("true");
  });
});

describe("WizardView", () => {
  it.each([
    [true, "workspace"],
    [false, "home"],
  ])("Cancel with a live workspace %s leaves for %s", (workspaceLive, view) => {
    useWorkspaceStore.setState({ view: "wizard", workspaceLive });
    render(<WizardView />);
    expect(screen.getByRole("heading", { name: "Set up your workspace" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(useWorkspaceStore.getState().view).toBe(view);
  });
});
