// The board's columns and what a task launches with. Pure.
import type { AgentConfig } from "../workspace/records";
import type { Task, TaskStatus } from "./taskRecords";

export interface Column {
  status: TaskStatus;
  label: string;
  /** The colour of the column's dot, a theme variable. */
  colour: string;
}

export const COLUMNS: readonly Column[] = [
  { status: "todo", label: "Todo", colour: "var(--hv-text-2)" },
  { status: "in-progress", label: "In Progress", colour: "var(--hv-accent-orange)" },
  { status: "in-review", label: "In Review", colour: "var(--hv-accent-red)" },
  { status: "complete", label: "Complete", colour: "var(--hv-success)" },
  { status: "cancelled", label: "Cancelled", colour: "var(--hv-text-dim)" },
];

export interface BoardColumn extends Column {
  tasks: Task[];
}

/** The visible tasks by column; "Cancelled" only while one of them is cancelled. */
export function boardColumns(tasks: readonly Task[]): BoardColumn[] {
  const byStatus = new Map<TaskStatus, Task[]>(COLUMNS.map((column) => [column.status, []]));
  for (const task of tasks) byStatus.get(task.status)!.push(task);
  return COLUMNS.filter((column) => column.status !== "cancelled" || byStatus.get("cancelled")!.length > 0).map(
    (column) => ({ ...column, tasks: byStatus.get(column.status)! }),
  );
}

export interface LaunchAgent {
  name: string;
  cliCommand: string;
  systemPrompt: string;
}

/** The pane's agent: the chosen definition's command and prompt, the task as its first prompt. */
export function taskAgentConfig(instructions: string, knowledge: string, agent?: LaunchAgent): AgentConfig {
  const config: AgentConfig = {
    name: agent?.name || "Task",
    cliCommand: agent?.cliCommand || "claude",
    initialPrompt: [instructions, knowledge].filter((text) => text.trim() !== "").join("\n\n"),
  };
  if (agent?.systemPrompt) config.systemPrompt = agent.systemPrompt;
  return config;
}
