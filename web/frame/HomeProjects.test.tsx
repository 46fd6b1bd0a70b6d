// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";

import { resetAuthTokenForTests, setAuthToken } from "../platform/authToken";
import { platformApi } from "../platform/platformApi";
import { useWorkspaceStore, type WorkspaceState } from "../workspace/workspaceStore";
import { HomeView } from "./HomeView";

let launchWorkspace: Mock<WorkspaceState["launchWorkspace"]>;
let forgetProject: Mock<WorkspaceState["forgetProject"]>;

beforeEach(() => {
  launchWorkspace = vi.fn<WorkspaceState["launchWorkspace"]>();
  forgetProject = vi.fn<WorkspaceState["forgetProject"]>();
  useWorkspaceStore.setState({
    view: "home",
    recents: [
      { folder: "/w/api", layoutId: "six", mode: "swarm", agentCount: 0, agents: [], openedAt: 1, projectId: "p1" },
    ],
    launchWorkspace,
    forgetProject,
  });
  // The account refresh that follows a new token must not reach the network.
  vi.stubGlobal("fetch", vi.fn(() => Promise.reject(new Error("offline"))));
  setAuthToken("tok");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  resetAuthTokenForTests();
});

const PROJECTS = [
  { id: "p1", name: "Api" },
  { id: "p2", name: "Site" },
];

describe("the home view's projects", () => {
  it("lists the service's projects and opens one where it was last opened, or fresh", async () => {
    vi.spyOn(platformApi, "listProjects").mockResolvedValue(PROJECTS);
    render(<HomeView />);
    expect(screen.getByRole("heading", { name: "Projects" })).toBeTruthy();
    expect(screen.getByText("Loading projects…")).toBeTruthy();

    fireEvent.click(await screen.findByRole("button", { name: "Api" }));
    fireEvent.click(screen.getByRole("button", { name: "Site" }));
    expect(launchWorkspace.mock.calls).toEqual([
      [{ projectId: "p1", projectName: "Api", folder: "/w/api", layoutId: "six", mode: "swarm" }],
      [{ projectId: "p2", projectName: "Site", layoutId: "single", mode: "space" }],
    ]);
  });

  it("says when the list is empty, and offers a retry when it cannot load", async () => {
    const list = vi.spyOn(platformApi, "listProjects").mockRejectedValueOnce(new Error("down")).mockResolvedValue([]);
    render(<HomeView />);
    fireEvent.click(await screen.findByRole("button", { name: "Retry" }));
    expect(await screen.findByText("No projects yet.")).toBeTruthy();
    expect(list).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["the service's text", new Error("Project is locked"), "Project is locked"],
    ["a fallback without one", new Error(""), "Could not delete that project."],
  ])("asks before deleting, and shows %s when the delete fails", async (_, failure, shown) => {
    vi.spyOn(platformApi, "listProjects").mockResolvedValue(PROJECTS);
    const del = vi.spyOn(platformApi, "deleteProject").mockRejectedValueOnce(failure).mockResolvedValue(null);
    render(<HomeView />);
    fireEvent.click(await screen.findByRole("button", { name: "Delete project Site" }));
    expect(screen.getByText('Delete "Site" and its tasks & agents?')).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect((await screen.findByRole("alert")).textContent).toBe(shown);
    expect(forgetProject).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await act(async () => {});
    expect(del).toHaveBeenCalledWith("p2");
    expect(forgetProject).toHaveBeenCalledExactlyOnceWith("p2");
    expect(screen.queryByRole("button", { name: "Site" })).toBeNull();
    expect(screen.getByRole("button", { name: "Api" })).toBeTruthy();
  });
});
