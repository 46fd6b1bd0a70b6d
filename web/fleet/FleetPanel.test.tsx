// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useAgentsStore } from "../agents/agentsStore";
import { defaultPipeline, useSwarmStore } from "../swarm/swarmStore";
import { useTasksStore, type TaskStatus } from "../tasks/tasksStore";
import { FleetPanel } from "./FleetPanel";
import { selectFleetSection } from "./fleetSection";

const definition = (id: string, projectId?: string) => ({
  id,
  name: id,
  cliCommand: "claude",
  systemPrompt: "p",
  ...(projectId ? { projectId } : {}),
});

beforeEach(() => {
  localStorage.clear();
  selectFleetSection("roster");
  useAgentsStore.setState({ agents: [], dirty: [], tombstoned: [], currentProjectId: null });
  useTasksStore.setState({ tasks: [] });
  useSwarmStore.setState({ goal: "", agents: [], pipeline: defaultPipeline(), mailbox: [] });
});

afterEach(cleanup);

const sections = () => within(screen.getByRole("tablist", { name: "Fleet sections" })).getAllByRole("tab");
const tab = (name: RegExp) => within(screen.getByRole("tablist", { name: "Fleet sections" })).getByRole("tab", { name });

describe("FleetPanel", () => {
  it("shows the Roster first and keeps the chosen section when reopened", () => {
    const first = render(<FleetPanel />);
    expect(sections().map((s) => [s.textContent, s.getAttribute("aria-selected")])).toEqual([
      ["Roster", "true"],
      ["Queue", "false"],
      ["Swarm", "false"],
    ]);
    screen.getByText("No agents yet");

    fireEvent.click(tab(/Queue/));
    first.unmount();
    render(<FleetPanel />);
    expect(tab(/Queue/).getAttribute("aria-selected")).toBe("true");
    screen.getByRole("region", { name: "Kanban" });

    fireEvent.click(tab(/Swarm/));
    screen.getByRole("heading", { name: "Zazed Swarm" });
  });

  it("counts every record of each section, whatever the project, as badges", () => {
    useAgentsStore.setState({ agents: [definition("a1"), definition("a2", "other-project")], currentProjectId: "mine" });
    const statuses: TaskStatus[] = ["todo", "todo", "in-progress", "in-review", "complete", "cancelled"];
    useTasksStore.setState({
      tasks: statuses.map((status, i) => ({ id: `task-${i}`, instructions: "", status, createdAt: i })),
    });
    render(<FleetPanel />);
    expect(sections().map((s) => s.textContent)).toEqual(["Roster2", "Queue4", "Swarm"]);

    act(() => {
      useSwarmStore.getState().addAgent({ role: "scout", name: "Scout", cliCommand: "claude", systemPrompt: "" });
    });
    expect(tab(/Swarm/).textContent).toBe("Swarm1");
  });

  it("shows the swarm's goal on one line with the whole goal as tooltip", () => {
    const { rerender } = render(<FleetPanel />);
    expect(screen.queryByText("Goal:")).toBeNull();
    useSwarmStore.getState().setGoal("Ship the login page with tests");
    rerender(<FleetPanel />);
    const line = screen.getByTitle("Ship the login page with tests");
    expect(line.textContent).toBe("Goal: Ship the login page with tests");
  });
});
