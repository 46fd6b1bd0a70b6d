// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { NO_FREE_PANE_MESSAGE } from "../workspace/placement";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { DELETE_CONFIRM_MS } from "./TaskEditor";
import { TasksBoard } from "./TasksBoard";
import type { Task } from "./taskRecords";
import { useTasksStore } from "./tasksStore";

const stored: Task = { id: "task-1", instructions: "Fix the login form", status: "todo", createdAt: 1 };
const launchAgentPane = vi.fn();

beforeEach(() => {
  localStorage.clear();
  // No project: nothing reaches the service.
  useTasksStore.setState({ tasks: [stored], projectId: null, dirty: [], tombstoned: [], syncError: null });
  launchAgentPane.mockReset();
  useWorkspaceStore.setState({ launchAgentPane });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const dialog = () => screen.queryByRole("dialog", { name: "Task" });
const instructions = () => screen.getByPlaceholderText("What should the agent do?");

describe("TasksBoard", () => {
  it("shows the columns with counts, Cancelled only while a task is cancelled", () => {
    render(<TasksBoard />);
    const labels = () => screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"));
    expect(labels()).toEqual(["Kanban", "Todo", "In Progress", "In Review", "Complete"]);
    expect(screen.getAllByText("Drop tasks here")).toHaveLength(3);
    act(() => useTasksStore.getState().updateTask("task-1", { status: "cancelled" }));
    expect(labels()).toContain("Cancelled");
    act(() => useTasksStore.getState().updateTask("task-1", { status: "complete" }));
    expect(labels()).not.toContain("Cancelled");
  });

  it("leaves nothing behind for an added task closed untouched", () => {
    render(<TasksBoard />);
    fireEvent.click(screen.getByText("Task"));
    expect(dialog()).not.toBeNull();
    expect(useTasksStore.getState().tasks).toHaveLength(2);
    fireEvent.keyDown(instructions(), { key: "Escape" });
    expect(dialog()).toBeNull();
    expect(useTasksStore.getState().tasks).toEqual([stored]);
  });

  it("keeps the editor open on Escape while edited; the close button drops the edit", () => {
    render(<TasksBoard />);
    fireEvent.click(screen.getByText("Fix the login form"));
    fireEvent.change(instructions(), { target: { value: "Fix the signup form" } });
    fireEvent.keyDown(instructions(), { key: "Escape" });
    expect(dialog()).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(dialog()).toBeNull();
    expect(useTasksStore.getState().tasks[0]?.instructions).toBe("Fix the login form");
  });

  it("sends a task to a terminal with its instructions and knowledge, or shows why not", () => {
    render(<TasksBoard />);
    fireEvent.click(screen.getByText("Fix the login form"));
    fireEvent.change(screen.getByLabelText(/^Task Knowledge \(0\/50000\)/), { target: { value: "See issue 7" } });
    screen.getByText("Task Knowledge (11/50000)");

    launchAgentPane.mockReturnValueOnce(null);
    fireEvent.click(screen.getByText("Send to terminal"));
    expect(screen.getByRole("alert").textContent).toBe(NO_FREE_PANE_MESSAGE);
    expect(useTasksStore.getState().tasks[0]?.status).toBe("todo");

    launchAgentPane.mockImplementationOnce(() => {
      useWorkspaceStore.setState({ activePaneId: () => "pane-new" });
      return "pane-new";
    });
    fireEvent.click(screen.getByText("Send to terminal"));
    expect(launchAgentPane.mock.calls[1]?.[0]).toEqual({
      name: "Task",
      cliCommand: "claude",
      initialPrompt: "Fix the login form\n\nSee issue 7",
    });
    expect(dialog()).toBeNull();
    expect(useTasksStore.getState().tasks[0]).toMatchObject({ status: "in-progress", taskKnowledge: "See issue 7" });
  });

  it("deletes on the second click within three seconds only", () => {
    vi.useFakeTimers();
    render(<TasksBoard />);
    fireEvent.click(screen.getByText("Fix the login form"));
    fireEvent.click(screen.getByText("Delete"));
    expect(screen.getByTitle("Click again to delete this task").textContent).toBe("Delete for good?");
    act(() => vi.advanceTimersByTime(DELETE_CONFIRM_MS + 1));
    fireEvent.click(screen.getByText("Delete"));
    fireEvent.click(screen.getByText("Delete for good?"));
    expect(dialog()).toBeNull();
    expect(useTasksStore.getState().tasks).toEqual([]);
  });

  it("shows the sign-in hint when a pull finds no session", () => {
    useTasksStore.setState({ syncError: "Not connected. Sign in from Settings to sync." });
    render(<TasksBoard />);
    screen.getByText("Not connected. Sign in from Settings to sync.");
    screen.getByText("Not connected");
  });
});
