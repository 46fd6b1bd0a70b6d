// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";

import { resetPersistWarningsForTests } from "../foundation/persist";
import { NotConnectedError, type Task as WireTask } from "../platform/platformApi";
import { createTasksStore, TASKS_KEY, type TasksApi } from "./tasksStore";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((yes) => (resolve = yes));
  return { promise, resolve };
}

/** A service holding one project's tasks in memory, recording every write. */
function fakeService(initial: WireTask[] = []) {
  const tasks = new Map(initial.map((t) => [t.id, { ...t }]));
  const writes: string[] = [];
  let next = 0;
  let gate: Promise<void> | null = null;
  const api = {
    listTasks: vi.fn(async (_projectId: string) => [...tasks.values()].map((t) => ({ ...t }))),
    createTask: vi.fn(async (projectId: string, instructions: string, taskKnowledge: string) => {
      if (gate) await gate;
      const task: WireTask = { id: `r${++next}`, instructions, taskKnowledge, status: "todo", createdAt: new Date().toISOString() };
      tasks.set(task.id, task);
      writes.push(`create ${projectId} ${instructions}`);
      return { ...task };
    }),
    updateTask: vi.fn(async (id: string, changes: Partial<WireTask>) => {
      writes.push(`update ${id} ${changes.status}`);
      const task = tasks.get(id)!;
      Object.assign(task, changes);
      return { ...task };
    }),
    deleteTask: vi.fn(async (id: string) => {
      writes.push(`delete ${id}`);
      tasks.delete(id);
      return { ok: true };
    }),
  };
  return {
    api,
    tasks,
    writes,
    /** Holds creates until the returned release is called. */
    holdCreates() {
      const d = deferred<void>();
      gate = d.promise;
      return () => {
        gate = null;
        d.resolve();
      };
    },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const saved = () => JSON.parse(localStorage.getItem(TASKS_KEY) ?? "null");
const storeOver = (service: ReturnType<typeof fakeService>, stored?: unknown) => {
  if (stored !== undefined) localStorage.setItem(TASKS_KEY, JSON.stringify(stored));
  return createTasksStore(service.api as unknown as TasksApi);
};

beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
});

describe("loading", () => {
  it("ignores a stored value without a tasks array and keeps a damaged one aside", () => {
    localStorage.setItem(TASKS_KEY, JSON.stringify({ projectId: "p1" }));
    const store = createTasksStore(fakeService().api as unknown as TasksApi);
    expect(store.getState()).toMatchObject({ tasks: [], projectId: null, dirty: [], tombstoned: [] });
    expect(localStorage.getItem(`${TASKS_KEY}.corrupt`)).toBe(JSON.stringify({ projectId: "p1" }));
  });
});

describe("sync with the service", () => {
  it("keeps a task local without a project and creates it under the project after its first pull", async () => {
    const service = fakeService();
    const store = storeOver(service);
    const task = store.getState().addTask("write docs");
    await settle();
    expect(service.writes).toEqual([]);

    store.getState().setProject("p1");
    await store.getState().pullFromPlatform();
    await settle();
    expect(service.writes).toEqual(["create p1 write docs"]);
    expect(store.getState().tasks).toMatchObject([{ id: task.id, remoteId: "r1", projectId: "p1" }]);
    expect(saved().tasks[0]).toMatchObject({ remoteId: "r1", projectId: "p1" });
  });

  it("creates then updates a task moved before its create returned", async () => {
    const service = fakeService();
    const store = storeOver(service, { tasks: [], projectId: "p1" });
    const release = service.holdCreates();
    const task = store.getState().addTask("ship it");
    store.getState().moveTask(task.id, "complete");
    release();
    await vi.waitFor(() => expect(store.getState().dirty).toEqual([]));
    expect(service.writes).toEqual(["create p1 ship it", "update r1 complete"]);
    expect(service.tasks.get("r1")?.status).toBe("complete");
    expect(service.api.createTask).toHaveBeenCalledTimes(1);
  });

  it("deletes on the service a task deleted while its create was on the way", async () => {
    const service = fakeService();
    const store = storeOver(service, { tasks: [], projectId: "p1" });
    const release = service.holdCreates();
    const task = store.getState().addTask("oops");
    store.getState().deleteTask(task.id);
    expect(store.getState().tombstoned).toEqual([task.id]);
    release();
    await vi.waitFor(() => expect(service.writes).toEqual(["create p1 oops", "delete r1"]));
    await settle();
    expect(store.getState().tombstoned).toEqual([]);
    expect(store.getState().tasks).toEqual([]);
  });

  it("never creates a task twice when a pull runs while its create is on the way", async () => {
    const service = fakeService();
    const store = storeOver(service, { tasks: [], projectId: "p1" });
    const release = service.holdCreates();
    store.getState().addTask("once");
    await store.getState().pullFromPlatform();
    release();
    await settle();
    await store.getState().pullFromPlatform();
    await settle();
    expect(service.api.createTask).toHaveBeenCalledTimes(1);
    expect(store.getState().tasks.map((t) => t.remoteId)).toEqual(["r1"]);
  });

  it("sends nothing for blank instructions until they are typed", async () => {
    const service = fakeService();
    const store = storeOver(service, { tasks: [], projectId: "p1" });
    const task = store.getState().addTask("");
    await settle();
    expect(service.writes).toEqual([]);
    store.getState().updateTask(task.id, { instructions: "now real" });
    await vi.waitFor(() => expect(service.writes).toEqual(["create p1 now real"]));
  });

  it("pushes a card dropped on its own column and clears the mark once accepted", async () => {
    const wire: WireTask = { id: "r1", instructions: "x", taskKnowledge: "", status: "in-review", createdAt: "2026-01-01T00:00:00Z" };
    const service = fakeService([wire]);
    const store = storeOver(service, { tasks: [], projectId: "p1" });
    await store.getState().pullFromPlatform();
    const id = store.getState().tasks[0]!.id;
    store.getState().moveTask(id, "in-review");
    expect(store.getState().dirty).toEqual([id]);
    await vi.waitFor(() => expect(store.getState().dirty).toEqual([]));
    expect(service.writes).toEqual(["update r1 in-review"]);
  });

  it("writes nothing, locally or remotely, when a pull finds nothing changed", async () => {
    const wire = Array.from({ length: 50 }, (_, i): WireTask => ({
      id: `r${i}`, instructions: `t${i}`, taskKnowledge: i % 2 ? "k" : "", status: "in-progress", createdAt: "2026-01-01T00:00:00Z",
    }));
    const service = fakeService(wire);
    const store = storeOver(service, { tasks: [], projectId: "p1" });
    await store.getState().pullFromPlatform();
    const before = store.getState().tasks;
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    await store.getState().pullFromPlatform();
    await settle();
    expect(setItem).not.toHaveBeenCalled();
    expect(service.writes).toEqual([]);
    expect(store.getState().tasks).toBe(before);
    setItem.mockRestore();
  });

  it("deletes again a tombstoned task the service still lists", async () => {
    const service = fakeService([{ id: "r1", instructions: "x", taskKnowledge: "", status: "todo", createdAt: "" }]);
    const store = storeOver(service, { tasks: [], projectId: "p1", tombstoned: ["r1"] });
    await store.getState().pullFromPlatform();
    await settle();
    expect(service.writes).toEqual(["delete r1"]);
    expect(store.getState()).toMatchObject({ tasks: [], tombstoned: [] });
  });

  it.each([
    ["not connected", new NotConnectedError(), "Not connected. Sign in from Settings to sync.", false],
    ["unreachable", new TypeError("Load failed"), "Sync failed: Load failed", true],
  ])("a pull while %s reports it and leaves the tasks as they were", async (_label, error, message, warned) => {
    const service = fakeService();
    const stored = [{ id: "t1", instructions: "keep", status: "todo", createdAt: 1, remoteId: "r1", projectId: "p1" }];
    const store = storeOver(service, { tasks: stored, projectId: "p1" });
    service.api.listTasks.mockRejectedValueOnce(error);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.getState().pullFromPlatform();
    expect(store.getState()).toMatchObject({ syncing: false, syncError: message, tasks: stored });
    expect(warn.mock.calls.length > 0).toBe(warned);
    warn.mockRestore();
  });

  it("does nothing without an active project", async () => {
    const service = fakeService();
    const store = storeOver(service);
    await store.getState().pullFromPlatform();
    expect(service.api.listTasks).not.toHaveBeenCalled();
  });
});
