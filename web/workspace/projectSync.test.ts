import { afterEach, describe, expect, it, vi } from "vitest";

import {
  clearTasksProject,
  resetProjectSyncForTests,
  setProjectSync,
  syncTabProject,
} from "./projectSync";
import { recordingSync } from "./testFixtures";

afterEach(resetProjectSyncForTests);

describe("syncTabProject", () => {
  it.each<[string, () => Promise<readonly string[]>, string[], boolean]>([
    ["a listed project is bound and pulled", async () => ["p0", "p1"],
      ["list", "tasks:p1", "pullTasks:p1", "pullAgents:p1"], false],
    ["a project the service lost is forgotten, not bound", async () => ["p0"], ["list"], true],
    ["a failed listing binds anyway", () => Promise.reject(new Error("Not connected to Tarsel")),
      ["list", "tasks:p1", "pullTasks:p1", "pullAgents:p1"], false],
    ["a listing that is not a list binds anyway", async () => "junk" as never,
      ["list", "tasks:p1", "pullTasks:p1", "pullAgents:p1"], false],
  ])("%s", async (_, list, expected, forgotten) => {
    const { sync, calls } = recordingSync(list);
    setProjectSync(sync);
    const forget = vi.fn();
    await syncTabProject("p1", forget);
    expect(calls).toEqual(expected);
    expect(forget.mock.calls).toEqual(forgotten ? [["p1"]] : []);
  });

  it("never rejects, whatever fails", async () => {
    const boom = () => {
      throw new Error("boom");
    };
    setProjectSync({
      listProjectIds: async () => ["p1"],
      setTasksProject: boom,
      pullTasks: () => Promise.reject(new Error("offline")),
      pullAgents: vi.fn(boom),
    });
    await expect(syncTabProject("p1", boom)).resolves.toBeUndefined();
  });
});

describe("before a sync is installed", () => {
  it("runs the latest request once it is installed", async () => {
    syncTabProject("p1", vi.fn());
    clearTasksProject();
    syncTabProject("p2", vi.fn());
    const { sync, calls } = recordingSync(async () => ["p2"]);
    setProjectSync(sync);
    await vi.waitFor(() => expect(calls).toContain("pullAgents:p2"));
    expect(calls).toEqual(["list", "tasks:p2", "pullTasks:p2", "pullAgents:p2"]);
  });

  it("clears the tasks project when that was the latest request", () => {
    syncTabProject("p1", vi.fn());
    clearTasksProject();
    const { sync, calls } = recordingSync(async () => []);
    setProjectSync(sync);
    clearTasksProject();
    expect(calls).toEqual(["tasks:null", "tasks:null"]);
  });
});
