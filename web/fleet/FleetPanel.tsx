// The Fleet centre panel. For now it holds the task queue.
import { TasksBoard } from "../tasks/TasksBoard";

export function FleetPanel() {
  return <TasksBoard />;
}
