// The local task store, kept in local storage and mirrored to the service's tasks of the
// active project. The agent a task runs with stays on this machine.
import { create, type StoreApi, type UseBoundStore } from "zustand";

import { makeId } from "../foundation/ids";
import { loadPersisted, savePersisted, storageKey } from "../foundation/persist";
import { NotConnectedError, platformApi } from "../platform/platformApi";
import {
  mergePulled,
  remoteTasks,
  sameTasks,
  tasksFromStored,
  type StoredTasks,
  type Task,
  type TaskStatus,
} from "./taskRecords";

export { visibleTasks } from "./taskRecords";
export type { Task, TaskStatus };

export const TASKS_KEY = storageKey("tasks");
export const NOT_CONNECTED_SYNC_ERROR = "Not connected. Sign in from Settings to sync.";

export type TaskPatch = Partial<Omit<Task, "id" | "remoteId" | "createdAt">>;

export interface TasksState extends StoredTasks {
  syncing: boolean;
  syncError: string | null;
  addTask(instructions: string, status?: TaskStatus): Task;
  updateTask(id: string, patch: TaskPatch): void;
  moveTask(id: string, status: TaskStatus): void;
  deleteTask(id: string): void;
  setProject(projectId: string | null): void;
  pullFromPlatform(): Promise<void>;
}

export type TasksApi = Pick<typeof platformApi, "listTasks" | "createTask" | "updateTask" | "deleteTask">;

const without = (ids: readonly string[], id: string) => ids.filter((other) => other !== id);
const withId = (ids: readonly string[], id: string) => (ids.includes(id) ? [...ids] : [...ids, id]);
const isBlank = (text: string) => text.trim() === "";

type Sent = Pick<Task, "instructions" | "taskKnowledge" | "status">;
const sentOf = (task: Task): Sent => ({
  instructions: task.instructions,
  taskKnowledge: task.taskKnowledge,
  status: task.status,
});
const sameAsSent = (task: Task, sent: Sent) =>
  task.instructions === sent.instructions &&
  (task.taskKnowledge ?? "") === (sent.taskKnowledge ?? "") &&
  task.status === sent.status;
const changesOf = (sent: Sent) => ({
  instructions: sent.instructions,
  taskKnowledge: sent.taskKnowledge ?? "",
  status: sent.status,
});

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createTasksStore(api: TasksApi = platformApi): UseBoundStore<StoreApi<TasksState>> {
  const initial = loadPersisted(TASKS_KEY, tasksFromStored, {
    tasks: [],
    projectId: null,
    dirty: [],
    tombstoned: [],
  });
  // Local ids with a create on its way: a second create for the same id would duplicate it.
  const creating = new Set<string>();

  return create<TasksState>()((set, get) => {
    const save = () => {
      const { tasks, projectId, dirty, tombstoned } = get();
      savePersisted(TASKS_KEY, { tasks, projectId, dirty, tombstoned });
    };
    const find = (id: string) => get().tasks.find((task) => task.id === id);
    const patchTask = (id: string, patch: Partial<Task>) =>
      set({ tasks: get().tasks.map((task) => (task.id === id ? withoutEmpty({ ...task, ...patch }) : task)) });
    const clearDirty = (id: string) => {
      if (!get().dirty.includes(id)) return;
      set({ dirty: without(get().dirty, id) });
      save();
    };

    async function remoteDelete(remoteId: string): Promise<void> {
      try {
        await api.deleteTask(remoteId);
      } catch {
        return; // The tombstone stays; the next pull deletes again.
      }
      set({ tombstoned: without(get().tombstoned, remoteId) });
      save();
    }

    async function pushCreate(id: string, project?: string): Promise<void> {
      const task = find(id);
      if (!task) return;
      const target = project ?? task.projectId ?? get().projectId;
      if (!target || task.remoteId || creating.has(id) || isBlank(task.instructions)) return;
      if (task.projectId !== undefined && task.projectId !== target) return;
      creating.add(id);
      let sent: Sent = { instructions: task.instructions, taskKnowledge: task.taskKnowledge, status: "todo" };
      let remoteId: string;
      try {
        const created = await api.createTask(target, task.instructions, task.taskKnowledge ?? "");
        if (typeof created?.id !== "string" || created.id === "") return;
        remoteId = created.id;
      } catch {
        return; // Stays local-only; the next pull pushes it again.
      } finally {
        creating.delete(id);
      }

      if (get().tombstoned.includes(id) || !find(id)) {
        // Deleted while the create was on its way: delete what it made.
        set({ tombstoned: withId(without(get().tombstoned, id), remoteId) });
        save();
        await remoteDelete(remoteId);
        return;
      }
      // A pull that ran meanwhile may already have listed the new task as one of its own.
      set({ tasks: get().tasks.filter((other) => other.id === id || other.remoteId !== remoteId) });
      patchTask(id, { remoteId, projectId: target });
      save();
      const now = find(id)!;
      if (!sameAsSent(now, sent)) {
        const next = sentOf(now);
        try {
          await api.updateTask(remoteId, changesOf(next));
          sent = next;
        } catch {
          return; // Stays dirty: the next pull keeps the local fields and pushes them again.
        }
      }
      const latest = find(id);
      if (!latest) return;
      if (sameAsSent(latest, sent)) clearDirty(id);
      else await pushUpdate(id);
    }

    async function pushUpdate(id: string): Promise<void> {
      const task = find(id);
      if (!task) return;
      if (!task.remoteId) return pushCreate(id);
      const sent = sentOf(task);
      try {
        await api.updateTask(task.remoteId, changesOf(sent));
      } catch {
        return; // Stays dirty, so the next pull keeps the local fields.
      }
      // An edit made meanwhile has its own update on the way and keeps the mark until it lands.
      const now = find(id);
      if (now && sameAsSent(now, sent)) clearDirty(id);
    }

    return {
      ...initial,
      syncing: false,
      syncError: null,

      addTask(instructions, status = "todo") {
        const projectId = get().projectId;
        const task: Task = {
          id: makeId("task"),
          instructions,
          status,
          createdAt: Date.now(),
          ...(projectId ? { projectId } : {}),
        };
        set({ tasks: [...get().tasks, task] });
        save();
        void pushCreate(task.id);
        return task;
      },

      updateTask(id, patch) {
        if (!find(id)) {
          save();
          return;
        }
        patchTask(id, patch);
        set({ dirty: withId(get().dirty, id) });
        save();
        void pushUpdate(id);
      },

      moveTask(id, status) {
        get().updateTask(id, { status });
      },

      deleteTask(id) {
        const task = find(id);
        if (!task) return;
        // A never-synced task needs a tombstone only while its create is on the way.
        const tomb = task.remoteId ?? (creating.has(id) ? id : null);
        set({
          tasks: get().tasks.filter((other) => other.id !== id),
          dirty: without(get().dirty, id),
          tombstoned: tomb === null ? get().tombstoned : withId(get().tombstoned, tomb),
        });
        save();
        if (task.remoteId) void remoteDelete(task.remoteId);
      },

      setProject(projectId) {
        set({ projectId });
        save();
      },

      async pullFromPlatform() {
        const projectId = get().projectId;
        if (!projectId) return;
        set({ syncing: true, syncError: null });
        try {
          const remote = remoteTasks(await api.listTasks(projectId));
          const { tasks, dirty, tombstoned } = get();
          const gone = new Set(tombstoned);
          for (const r of remote) if (gone.has(r.id)) void remoteDelete(r.id);
          const live = remote.filter((r) => !gone.has(r.id));
          const isDirty = new Set(dirty);
          const merged = mergePulled(tasks, live, projectId, isDirty);
          // An unchanged list is neither set nor written: a quiet sync touches nothing.
          if (!sameTasks(tasks, merged)) {
            set({ tasks: merged });
            save();
          }
          for (const task of merged) {
            const ours = task.projectId === undefined || task.projectId === projectId;
            if (!task.remoteId && ours) void pushCreate(task.id, projectId);
            else if (task.remoteId && isDirty.has(task.id) && !creating.has(task.id)) void pushUpdate(task.id);
          }
        } catch (error) {
          if (error instanceof NotConnectedError) {
            set({ syncError: NOT_CONNECTED_SYNC_ERROR });
          } else {
            console.warn("Task pull failed:", error);
            set({ syncError: `Sync failed: ${errorText(error)}` });
          }
        } finally {
          set({ syncing: false });
        }
      },
    };
  });
}

/** Optional text fields are left out rather than kept empty. */
function withoutEmpty(task: Task): Task {
  const out = { ...task };
  for (const field of ["taskKnowledge", "agentId", "projectId", "remoteId"] as const) {
    if (out[field] === undefined || out[field] === "") delete out[field];
  }
  return out;
}

export const useTasksStore = createTasksStore();
