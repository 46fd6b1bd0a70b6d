// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { NO_FREE_PANE_MESSAGE } from "../workspace/placement";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { AgentsPanel, DELETE_CONFIRM_MS } from "./AgentsPanel";
import { useAgentsStore, type AgentDefinition } from "./agentsStore";

const reviewer: AgentDefinition = {
  id: "agent-1",
  name: "Reviewer",
  cliCommand: "codex",
  systemPrompt: "Review every diff.",
};

const launchAgentPane = vi.fn();

beforeEach(() => {
  localStorage.clear();
  useAgentsStore.setState({ agents: [reviewer], dirty: [], tombstoned: [], currentProjectId: null });
  launchAgentPane.mockReset().mockReturnValue("pane-9");
  useWorkspaceStore.setState({ launchAgentPane });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const field = (name: string | RegExp) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: string | RegExp, value: string) => fireEvent.change(field(name), { target: { value } });

describe("AgentsPanel", () => {
  it("shows what to do when nothing exists or nothing is chosen", () => {
    useAgentsStore.setState({ agents: [] });
    render(<AgentsPanel />);
    screen.getByText("No agents yet");
    screen.getByText("Create one to launch it in a pane with its own system prompt.");
    screen.getByText("No agent selected");
    screen.getByText(
      "Pick an agent from the list to edit it, or create a new one to launch in a pane with its own system prompt.",
    );
  });

  it("lists only the definitions the project may see", () => {
    useAgentsStore.setState({
      agents: [reviewer, { ...reviewer, id: "agent-2", name: "Elsewhere", projectId: "Q" }],
    });
    render(<AgentsPanel projectId="P" />);
    screen.getByText("Reviewer");
    expect(screen.queryByText("Elsewhere")).toBeNull();
  });

  it.each([
    ["", "", "A name and a system prompt are required", "Add a name and a system prompt to save"],
    ["A", " ", "A system prompt is required", "Add a system prompt to save — the platform rejects an empty one"],
    [" ", "p", "A name is required", "Add a name to save"],
    ["A", "p", null, "Save this agent"],
  ])("name %j with prompt %j: hint %j", (name, prompt, hint, title) => {
    render(<AgentsPanel />);
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    type("Name", name);
    type(/^System prompt/, prompt);
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(hint !== null);
    expect(save.title).toBe(title);
    if (hint) screen.getByText(hint);
  });

  it("creates a definition from the editor, trimmed except for the prompt", () => {
    render(<AgentsPanel />);
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    screen.getByText("New agent");
    expect((screen.getByRole("textbox", { name: "CLI command" }) as HTMLInputElement).value).toBe("claude");
    expect(screen.getByRole("button", { name: "claude" }).getAttribute("aria-pressed")).toBe("true");
    type("Name", "  Planner ");
    fireEvent.click(screen.getByRole("button", { name: "agy" }));
    type(/^System prompt/, " Plan first.\n");
    screen.getByLabelText("System prompt (13/100000)");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));

    expect(useAgentsStore.getState().agents[1]).toMatchObject({
      name: "Planner",
      cliCommand: "agy",
      systemPrompt: " Plan first.\n",
    });
    screen.getByText("No agent selected");
  });

  it.each([
    ["a click", (card: HTMLElement) => fireEvent.click(card)],
    ["Enter", (card: HTMLElement) => fireEvent.keyDown(card, { key: "Enter" })],
    ["Space", (card: HTMLElement) => fireEvent.keyDown(card, { key: " " })],
  ])("opens a card in the editor on %s, and Cancel discards", (_label, open) => {
    render(<AgentsPanel />);
    open(screen.getByRole("button", { name: "Reviewer" }));
    screen.getByText("Edit agent");
    type("Name", "Renamed");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(useAgentsStore.getState().agents[0]?.name).toBe("Reviewer");
  });

  it("asks before deleting, forgets the question after a while, and closes the editor", () => {
    vi.useFakeTimers();
    render(<AgentsPanel />);
    fireEvent.click(screen.getByRole("button", { name: "Reviewer" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete Reviewer" }));
    screen.getByText("Delete?");
    act(() => vi.advanceTimersByTime(DELETE_CONFIRM_MS));
    expect(screen.queryByText("Delete?")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Delete Reviewer" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete?" }));
    expect(useAgentsStore.getState().agents).toEqual([]);
    screen.getByText("No agent selected");
  });

  it.each([
    ["pane-9", null],
    [null, NO_FREE_PANE_MESSAGE],
  ])("launches into a free pane (placed %s)", (placed, message) => {
    launchAgentPane.mockReturnValue(placed);
    render(<AgentsPanel />);
    fireEvent.click(screen.getByRole("button", { name: "Launch" }));
    expect(launchAgentPane).toHaveBeenCalledWith({
      name: "Reviewer",
      cliCommand: "codex",
      systemPrompt: "Review every diff.",
      oneShot: true,
    });
    expect(screen.queryByRole("alert")?.textContent ?? null).toBe(message);
  });
});
