// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAgentsStore } from "../agents/agentsStore";
import { platformApi } from "../platform/platformApi";
import { resetProjectSyncForTests, setProjectSync, syncTabProject } from "../workspace/projectSync";
import { projectBinding } from "./projectBinding";
import { useTasksStore } from "./tasksStore";

beforeEach(() => {
  localStorage.clear();
  useTasksStore.setState({ tasks: [], projectId: null, dirty: [], tombstoned: [], syncError: null });
  setProjectSync(projectBinding);
});

afterEach(() => {
  vi.restoreAllMocks();
  resetProjectSyncForTests();
});

describe("project binding", () => {
  it("binds the board to a listed project and pulls its tasks and agents", async () => {
    vi.spyOn(platformApi, "listProjects").mockResolvedValue([{ id: "p1", name: "One" }]);
    const listTasks = vi.spyOn(platformApi, "listTasks").mockResolvedValue([
      { id: "r1", instructions: "from the service", taskKnowledge: "", status: "in-review", createdAt: "2026-01-01T00:00:00Z" },
    ]);
    const pullAgents = vi.spyOn(useAgentsStore.getState(), "pullFromPlatform").mockResolvedValue();
    await syncTabProject("p1", vi.fn());
    expect(useTasksStore.getState().projectId).toBe("p1");
    expect(listTasks).toHaveBeenCalledWith("p1");
    expect(useTasksStore.getState().tasks).toMatchObject([{ id: "r1", status: "in-review", projectId: "p1" }]);
    expect(pullAgents).toHaveBeenCalledWith("p1");
  });

  it("does not pull tasks for a project the board has left meanwhile", async () => {
    const listTasks = vi.spyOn(platformApi, "listTasks").mockResolvedValue([]);
    useTasksStore.setState({ projectId: "p2" });
    await projectBinding.pullTasks("p1");
    expect(listTasks).not.toHaveBeenCalled();
  });

  it("binds anyway when the service's answer is not a list", async () => {
    vi.spyOn(platformApi, "listProjects").mockResolvedValue({ projects: [] } as never);
    vi.spyOn(platformApi, "listTasks").mockResolvedValue([]);
    vi.spyOn(useAgentsStore.getState(), "pullFromPlatform").mockResolvedValue();
    const forget = vi.fn();
    await syncTabProject("p1", forget);
    expect(forget).not.toHaveBeenCalled();
    expect(useTasksStore.getState().projectId).toBe("p1");
  });
});
