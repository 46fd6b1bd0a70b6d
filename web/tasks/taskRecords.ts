// The task record, its stored form and the pure rules over task lists: which tasks a
// project sees and how a pull merges the service's list into the local one.
import type { TaskStatus } from "../platform/taskStatus";

export type { TaskStatus };

export const TASK_STATUSES: readonly TaskStatus[] = ["todo", "in-progress", "in-review", "complete", "cancelled"];
export const MAX_KNOWLEDGE = 50_000;

export interface Task {
  id: string;
  remoteId?: string;
  instructions: string;
  taskKnowledge?: string;
  status: TaskStatus;
  agentId?: string;
  createdAt: number;
  projectId?: string;
}

export interface StoredTasks {
  tasks: Task[];
  projectId: string | null;
  dirty: string[];
  tombstoned: string[];
}

/** A task as the service lists it, status already local. */
export interface RemoteTask {
  id: string;
  instructions: string;
  taskKnowledge: string;
  status: TaskStatus;
  createdAt?: string;
}

const isString = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const nonEmpty = (value: unknown): value is string => isString(value) && value !== "";

export const isTaskStatus = (value: unknown): value is TaskStatus =>
  TASK_STATUSES.includes(value as TaskStatus);

function taskFrom(value: unknown): Task | null {
  if (!isRecord(value) || !nonEmpty(value.id)) return null;
  const { id, remoteId, instructions, taskKnowledge, status, agentId, createdAt, projectId } = value;
  const task: Task = {
    id,
    instructions: isString(instructions) ? instructions : "",
    // A status this version does not know is kept as work still to do rather than lost.
    status: isTaskStatus(status) ? status : "todo",
    createdAt: typeof createdAt === "number" && Number.isFinite(createdAt) ? createdAt : 0,
  };
  if (nonEmpty(remoteId)) task.remoteId = remoteId;
  if (nonEmpty(taskKnowledge)) task.taskKnowledge = taskKnowledge.slice(0, MAX_KNOWLEDGE);
  if (nonEmpty(agentId)) task.agentId = agentId;
  if (nonEmpty(projectId)) task.projectId = projectId;
  return task;
}

const idList = (value: unknown): string[] =>
  Array.isArray(value) ? [...new Set(value.filter(nonEmpty))] : [];

/** Reads the stored record; null (ignored) without a tasks array. Damaged entries are dropped one by one. */
export function tasksFromStored(value: unknown): StoredTasks | null {
  if (!isRecord(value) || !Array.isArray(value.tasks)) return null;
  const tasks: Task[] = [];
  const seen = new Set<string>();
  for (const entry of value.tasks) {
    const task = taskFrom(entry);
    if (task && !seen.has(task.id)) {
      seen.add(task.id);
      tasks.push(task);
    }
  }
  return {
    tasks,
    projectId: isString(value.projectId) ? value.projectId : null,
    dirty: idList(value.dirty),
    tombstoned: idList(value.tombstoned),
  };
}

/** With a project, its tasks and the unbound ones; without, only the unbound ones. */
export function visibleTasks({ tasks, projectId }: { tasks: readonly Task[]; projectId: string | null }): Task[] {
  return tasks.filter((task) => task.projectId === undefined || (projectId !== null && task.projectId === projectId));
}

/** The service's list, entries it cannot be read from dropped; throws when it is not a list. */
export function remoteTasks(value: unknown): RemoteTask[] {
  if (!Array.isArray(value)) throw new Error("The task list is not a list");
  return value.flatMap((entry) =>
    isRecord(entry) && nonEmpty(entry.id)
      ? [{
          id: entry.id,
          instructions: isString(entry.instructions) ? entry.instructions : "",
          taskKnowledge: isString(entry.taskKnowledge) ? entry.taskKnowledge : "",
          status: isTaskStatus(entry.status) ? entry.status : "todo",
          ...(isString(entry.createdAt) ? { createdAt: entry.createdAt } : {}),
        }]
      : [],
  );
}

export const byCreation = (a: Task, b: Task): number =>
  a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

function createdAtOf(remote: RemoteTask, now: number): number {
  const parsed = remote.createdAt === undefined ? NaN : Date.parse(remote.createdAt);
  return Number.isFinite(parsed) ? parsed : now;
}

/**
 * Merges the service's live tasks of `projectId` (tombstoned ones already left out) into the
 * local list. Dirty tasks keep their fields; the result is ordered by creation time, then id.
 */
export function mergePulled(
  tasks: readonly Task[],
  remote: readonly RemoteTask[],
  projectId: string,
  dirty: ReadonlySet<string>,
  now: number = Date.now(),
): Task[] {
  const remoteById = new Map(remote.map((r) => [r.id, r]));
  const linked = new Map<string, Task>();
  for (const task of tasks) if (task.remoteId) linked.set(task.remoteId, task);

  const merge = (r: RemoteTask, local: Task | undefined): Task => {
    if (local && dirty.has(local.id)) return { ...local, remoteId: r.id, projectId };
    const task: Task = {
      id: local?.id ?? r.id,
      remoteId: r.id,
      instructions: r.instructions,
      status: r.status,
      createdAt: local?.createdAt ?? createdAtOf(r, now),
      projectId,
    };
    if (r.taskKnowledge !== "") task.taskKnowledge = r.taskKnowledge.slice(0, MAX_KNOWLEDGE);
    if (local?.agentId) task.agentId = local.agentId;
    return task;
  };
  const ours = (task: Task) => task.projectId === undefined || task.projectId === projectId;

  const merged: Task[] = [];
  for (const task of tasks) {
    if (task.remoteId) {
      const r = remoteById.get(task.remoteId);
      if (r) merged.push(merge(r, task));
      else if (task.projectId !== projectId || dirty.has(task.id)) merged.push(task);
    } else if (!ours(task) || !remoteById.has(task.id)) {
      merged.push(task);
    }
  }
  for (const r of remote) if (!linked.has(r.id)) merged.push(merge(r, undefined));
  return merged.sort(byCreation);
}

const FIELDS = ["id", "remoteId", "instructions", "taskKnowledge", "status", "agentId", "createdAt", "projectId"] as const;

/** Whether two lists hold the same tasks in the same order, field by field. */
export function sameTasks(a: readonly Task[], b: readonly Task[]): boolean {
  return a.length === b.length && a.every((task, i) => FIELDS.every((field) => task[field] === b[i]![field]));
}
