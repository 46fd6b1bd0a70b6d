import { describe, expect, it } from "vitest";

import { boardColumns, taskAgentConfig } from "./board";
import { mergePulled, remoteTasks, tasksFromStored, visibleTasks, type RemoteTask, type Task } from "./taskRecords";

const task = (fields: Partial<Task> & { id: string }): Task => ({
  instructions: fields.id,
  status: "todo",
  createdAt: 1,
  ...fields,
});
const remote = (fields: Partial<RemoteTask> & { id: string }): RemoteTask => ({
  instructions: `remote ${fields.id}`,
  taskKnowledge: "",
  status: "todo",
  createdAt: "2026-01-01T00:00:00Z",
  ...fields,
});

describe("stored form", () => {
  it.each<[string, unknown, unknown]>([
    ["no tasks array", { projectId: "p1" }, null],
    ["a bare array", [task({ id: "a" })], null],
    [
      "a record with damaged entries, duplicates, unknown status and a non-text project",
      {
        tasks: [
          task({ id: "a", agentId: "agent-1", taskKnowledge: "k" }),
          { id: 4 },
          null,
          task({ id: "a", instructions: "dup" }),
          { id: "b", status: "backlog", createdAt: "yesterday", remoteId: "" },
        ],
        projectId: 7,
        dirty: ["a", 3, "a"],
        tombstoned: ["r1"],
      },
      {
        tasks: [
          task({ id: "a", agentId: "agent-1", taskKnowledge: "k" }),
          { id: "b", instructions: "", status: "todo", createdAt: 0 },
        ],
        projectId: null,
        dirty: ["a"],
        tombstoned: ["r1"],
      },
    ],
    [
      "the project when it is text",
      { tasks: [], projectId: "p1" },
      { tasks: [], projectId: "p1", dirty: [], tombstoned: [] },
    ],
  ])("%s", (_label, stored, expected) => {
    expect(tasksFromStored(stored)).toEqual(expected);
  });

  it("caps stored knowledge at 50000 characters", () => {
    const read = tasksFromStored({ tasks: [task({ id: "a", taskKnowledge: "x".repeat(60_000) })] });
    expect(read?.tasks[0]?.taskKnowledge).toHaveLength(50_000);
  });
});

describe("visibleTasks", () => {
  const tasks = [task({ id: "free" }), task({ id: "mine", projectId: "p1" }), task({ id: "other", projectId: "p2" })];
  it.each([
    ["p1", ["free", "mine"]],
    [null, ["free"]],
  ])("with project %s", (projectId, ids) => {
    expect(visibleTasks({ tasks, projectId }).map((t) => t.id)).toEqual(ids);
  });
});

describe("remoteTasks", () => {
  it("drops entries without an id and throws on a non-list", () => {
    expect(remoteTasks([{ id: "r1", instructions: "x", status: "weird" }, { instructions: "no id" }])).toEqual([
      { id: "r1", instructions: "x", taskKnowledge: "", status: "todo" },
    ]);
    expect(() => remoteTasks({ tasks: [] })).toThrow();
  });
});

describe("mergePulled", () => {
  const NOW = 5_000;
  const merged = (local: Task[], rem: RemoteTask[], dirty: string[] = []) =>
    mergePulled(local, rem, "p1", new Set(dirty), NOW);

  it.each<[string, Task[], RemoteTask[], string[], Task[]]>([
    [
      "a clean linked task takes the remote fields and keeps its id, agent and creation time",
      [task({ id: "t1", remoteId: "r1", instructions: "old", agentId: "agent-1", projectId: "p1", createdAt: 10 })],
      [remote({ id: "r1", instructions: "new", taskKnowledge: "k", status: "in-review" })],
      [],
      [task({ id: "t1", remoteId: "r1", instructions: "new", taskKnowledge: "k", status: "in-review", agentId: "agent-1", projectId: "p1", createdAt: 10 })],
    ],
    [
      "a dirty linked task keeps its local edit",
      [task({ id: "t1", remoteId: "r1", instructions: "mine", status: "complete", projectId: "p1" })],
      [remote({ id: "r1", instructions: "theirs", status: "todo" })],
      ["t1"],
      [task({ id: "t1", remoteId: "r1", instructions: "mine", status: "complete", projectId: "p1" })],
    ],
    [
      "a clean linked task deleted on the service is dropped",
      [task({ id: "t1", remoteId: "r1", projectId: "p1" })],
      [],
      [],
      [],
    ],
    [
      "a dirty linked task deleted on the service is kept",
      [task({ id: "t1", remoteId: "r1", projectId: "p1" })],
      [],
      ["t1"],
      [task({ id: "t1", remoteId: "r1", projectId: "p1" })],
    ],
    [
      "linked and local-only tasks of another project are kept",
      [task({ id: "t1", remoteId: "r9", projectId: "p2" }), task({ id: "t2", projectId: "p2" })],
      [],
      [],
      [task({ id: "t1", remoteId: "r9", projectId: "p2" }), task({ id: "t2", projectId: "p2" })],
    ],
    [
      "a remote task new here takes the service id and its parsed creation time",
      [task({ id: "t1", createdAt: Date.parse("2026-06-01T00:00:00Z") })],
      [remote({ id: "r1", status: "cancelled" })],
      [],
      [
        task({ id: "r1", remoteId: "r1", instructions: "remote r1", status: "cancelled", projectId: "p1", createdAt: Date.parse("2026-01-01T00:00:00Z") }),
        task({ id: "t1", createdAt: Date.parse("2026-06-01T00:00:00Z") }),
      ],
    ],
    [
      "an unreadable creation time becomes now",
      [],
      [remote({ id: "r1", createdAt: "not a date" })],
      [],
      [task({ id: "r1", remoteId: "r1", instructions: "remote r1", projectId: "p1", createdAt: NOW })],
    ],
    [
      "a local-only task whose id is a remote id gives way to the remote task",
      [task({ id: "r1", instructions: "stale" })],
      [remote({ id: "r1" })],
      [],
      [task({ id: "r1", remoteId: "r1", instructions: "remote r1", projectId: "p1", createdAt: Date.parse("2026-01-01T00:00:00Z") })],
    ],
    [
      "ties in creation time are ordered by id",
      [task({ id: "b", createdAt: 3 }), task({ id: "a", createdAt: 3 }), task({ id: "c", createdAt: 2 })],
      [],
      [],
      [task({ id: "c", createdAt: 2 }), task({ id: "a", createdAt: 3 }), task({ id: "b", createdAt: 3 })],
    ],
  ])("%s", (_label, local, rem, dirty, expected) => {
    expect(merged(local, rem, dirty)).toEqual(expected);
  });
});

describe("board columns", () => {
  it("keeps the column order and shows Cancelled only while a task is cancelled", () => {
    const tasks = [task({ id: "a", status: "complete" }), task({ id: "b", status: "todo" }), task({ id: "c", status: "in-progress" })];
    const shape = (list: Task[]) => boardColumns(list).map((c) => `${c.label}:${c.tasks.map((t) => t.id).join("")}`);
    expect(shape(tasks)).toEqual(["Todo:b", "In Progress:c", "In Review:", "Complete:a"]);
    expect(shape([...tasks, task({ id: "d", status: "cancelled" })])).toEqual([
      "Todo:b", "In Progress:c", "In Review:", "Complete:a", "Cancelled:d",
    ]);
  });
});

describe("taskAgentConfig", () => {
  it.each([
    ["no definition", undefined, "", { name: "Task", cliCommand: "claude", initialPrompt: "fix it" }],
    [
      "a chosen definition, with knowledge",
      { name: "Rev", cliCommand: "codex", systemPrompt: "be strict" },
      "see #12",
      { name: "Rev", cliCommand: "codex", initialPrompt: "fix it\n\nsee #12", systemPrompt: "be strict" },
    ],
  ])("%s", (_label, agent, knowledge, expected) => {
    expect(taskAgentConfig("fix it", knowledge, agent)).toEqual(expected);
  });
});
