// The local task store. Only its shape is here so far.
import { create } from "zustand";

export type TaskStatus = "backlog" | "todo" | "in_progress" | "review" | "complete" | "cancelled";

export interface Task {
  id: string;
  status: TaskStatus;
}

export interface TasksState {
  tasks: Task[];
}

export const useTasksStore = create<TasksState>()(() => ({ tasks: [] }));
