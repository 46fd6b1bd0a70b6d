// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { openWorkspace, working } from "../workspace/views/viewsFixtures";
import { pane, tab } from "../workspace/testFixtures";
import { SwarmPanel } from "./SwarmPanel";
import { defaultPipeline, useSwarmStore } from "./swarmStore";

beforeEach(() => {
  openWorkspace([tab("quad", [pane("p1"), pane("p2"), pane("p3"), pane("p4")], { id: "t1" })]);
  useSwarmStore.setState({ goal: "", agents: [], pipeline: defaultPipeline(), mailbox: [] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const agentsList = () => screen.getByRole("list", { name: "Swarm agents" });
const rowOf = (name: string) => within(agentsList()).getByRole("listitem", { name });

describe("SwarmPanel", () => {
  it("starts empty and assembles roles from the role buttons", () => {
    render(<SwarmPanel />);
    screen.getByRole("heading", { name: "Zazed Swarm" });
    screen.getByText("R:0/0 agents");
    expect(screen.getByRole("button", { name: "Launch swarm" })).toHaveProperty("disabled", true);
    screen.getByText("Add roles above to assemble your swarm, then launch them all at once.");
    expect(screen.getByPlaceholderText("What should the swarm accomplish?")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Builder" }));
    fireEvent.click(screen.getByRole("button", { name: "Builder" }));
    fireEvent.click(screen.getByRole("button", { name: "Reviewer" }));
    expect(useSwarmStore.getState().agents.map((a) => [a.role, a.name, a.cliCommand, a.status])).toEqual([
      ["builder", "Builder", "claude", "pending"],
      ["builder", "Builder", "claude", "pending"],
      ["reviewer", "Reviewer", "claude", "pending"],
    ]);
    screen.getByText("R:0/3 agents");
    expect(screen.getByRole("button", { name: "Launch swarm" })).toHaveProperty("disabled", false);
  });

  it("shows each agent's status from its pane and counts the running ones", () => {
    const add = (name: string, paneId?: string) => {
      const agent = useSwarmStore.getState().addAgent({ role: "scout", name, cliCommand: "claude", systemPrompt: "" });
      if (paneId) useSwarmStore.getState().updateAgent(agent.id, { paneId, status: "running" });
    };
    add("Busy", "p1");
    add("Quiet", "p2");
    add("Closed", "gone");
    add("New");
    working("p1");
    render(<SwarmPanel />);
    expect(["Busy", "Quiet", "Closed", "New"].map((n) => rowOf(n).querySelector("[data-status]")?.textContent)).toEqual([
      "running",
      "idle",
      "pending",
      "pending",
    ]);
    screen.getByText("R:1/4 agents");
    act(() => working("p2"));
    screen.getByText("R:2/4 agents");
  });

  it.each([
    ["with a pane", "p1", "Click again to remove. Its terminal keeps running - close that pane yourself."],
    ["without a pane", undefined, "Click again to remove this role."],
  ])("removes an agent %s on a second click within 3 s", (_case, paneId, question) => {
    vi.useFakeTimers();
    const agent = useSwarmStore.getState().addAgent({ role: "builder", name: "Builder", cliCommand: "claude", systemPrompt: "" });
    if (paneId) useSwarmStore.getState().updateAgent(agent.id, { paneId });
    render(<SwarmPanel />);
    const remove = () => within(rowOf("Builder")).getByRole("button");
    expect(remove().title).toBe("Remove this role");

    fireEvent.click(remove());
    expect([remove().textContent, remove().title]).toEqual(["Sure?", question]);
    act(() => vi.advanceTimersByTime(3000));
    expect(remove().textContent).toBe("");

    fireEvent.click(remove());
    fireEvent.click(remove());
    expect(useSwarmStore.getState().agents).toEqual([]);
  });

  it("shows the latest log entry with its recipient when it has one", () => {
    const { post } = useSwarmStore.getState();
    post({ from: "Tarsel", to: "Builder", text: "Dispatched builder: Builder" });
    const { unmount } = render(<SwarmPanel />);
    const line = screen.getByTitle("Dispatched builder: Builder");
    expect(line.textContent).toBe("Tarsel to Builder: Dispatched builder: Builder");
    unmount();
    act(() => post({ from: "Coordinator", to: "", text: "all done" }));
    render(<SwarmPanel />);
    expect(screen.getByTitle("all done").textContent).toBe("Coordinator: all done");
  });

  it("adds trimmed pipeline items on Enter and ticks them off on click", () => {
    render(<SwarmPanel />);
    const verify = screen.getByLabelText("Verify");
    const field = within(verify).getByPlaceholderText("Add item…");
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.change(field, { target: { value: "  run the e2e suite " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(useSwarmStore.getState().pipeline[2]!.items.map((i) => i.label)).toEqual(["run the e2e suite"]);
    expect((field as HTMLInputElement).value).toBe("");
    within(verify).getByText("0/1");

    fireEvent.click(within(verify).getByRole("button", { name: /run the e2e suite/ }));
    within(verify).getByText("1/1");
    within(verify).getByText("✓");
    expect(screen.getAllByLabelText(/^(Analyze|Extract|Verify|Synthesize)$/).map((s) => s.getAttribute("aria-label"))).toEqual([
      "Analyze",
      "Extract",
      "Verify",
      "Synthesize",
    ]);
  });
});
