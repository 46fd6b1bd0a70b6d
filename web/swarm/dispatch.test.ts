// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import { resetPersistWarningsForTests } from "../foundation/persist";
import type { Tab } from "../workspace/records";
import { agent as agentPane, pane } from "../workspace/testFixtures";
import { createWorkspaceStore } from "../workspace/workspaceStore";
import { dispatchFailure, launchSwarm, shownStatus } from "./dispatch";
import { ROLES, rolePrompt } from "./roles";
import { createSwarmStore } from "./swarmStore";

beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
});

/** A workspace on /w with one plain pane, and a swarm of the given roles. */
function setUp(roles: string[], goal = "Ship the login page") {
  const workspace = createWorkspaceStore();
  workspace.getState().launchWorkspace({ folder: "/w", layoutId: "single" });
  const swarm = createSwarmStore();
  swarm.getState().setGoal(goal);
  for (const role of roles) {
    const info = ROLES.find((r) => r.role === role)!;
    swarm.getState().addAgent({ role, name: info.name, cliCommand: "claude", systemPrompt: rolePrompt(info) });
  }
  const launch = () =>
    launchSwarm(
      () => swarm.getState(),
      () => workspace.getState(),
    );
  return { workspace, swarm, launch };
}

const paneOf = (workspace: ReturnType<typeof createWorkspaceStore>, id: string | undefined) =>
  workspace.getState().panes().find((p) => p.id === id);
const logTexts = (swarm: ReturnType<typeof createSwarmStore>) => swarm.getState().mailbox.map((e) => `${e.to}|${e.text}`);

describe("launching the swarm", () => {
  it("starts every agent in its own pane with its system prompt and the goal", () => {
    const { workspace, swarm, launch } = setUp(["coordinator", "scout", "builder"]);
    launch();

    const agents = swarm.getState().agents;
    const panes = agents.map((a) => paneOf(workspace, a.paneId));
    expect(new Set(agents.map((a) => a.paneId)).size).toBe(3);
    expect(agents.map((a) => a.status)).toEqual(["running", "running", "running"]);
    expect(panes.map((p) => [p?.cwd, p?.agentConfig])).toEqual(
      agents.map((a) => [
        "/w",
        { name: a.name, cliCommand: "claude", systemPrompt: a.systemPrompt, initialPrompt: "Goal: Ship the login page" },
      ]),
    );
    expect(logTexts(swarm)).toEqual([
      "Coordinator|Dispatched coordinator: Coordinator",
      "Scout|Dispatched scout: Scout",
      "Builder|Dispatched builder: Builder",
    ]);
    expect(swarm.getState().mailbox.every((e) => e.from === "Tarsel")).toBe(true);
  });

  it.each([[""], ["   "]])("gives no initial prompt for the goal %j", (goal) => {
    const { workspace, swarm, launch } = setUp(["builder"], goal);
    launch();
    const config = paneOf(workspace, swarm.getState().agents[0]!.paneId)?.agentConfig;
    expect(config?.name).toBe("Builder");
    expect(config).not.toHaveProperty("initialPrompt");
  });

  it("a second launch starts only the agents whose panes are gone", () => {
    const { workspace, swarm, launch } = setUp(["coordinator", "builder", "reviewer"]);
    launch();
    const [coordinator, builder, reviewer] = swarm.getState().agents.map((a) => a.paneId!);
    workspace.getState().closePane(builder!);
    expect(workspace.getState().panes().some((p) => p.id === builder)).toBe(false);

    launch();
    const after = swarm.getState().agents.map((a) => a.paneId);
    expect([after[0], after[2]]).toEqual([coordinator, reviewer]);
    expect(after[1]).not.toBe(builder);
    expect(workspace.getState().panes().some((p) => p.id === after[1])).toBe(true);
    expect(logTexts(swarm).slice(3)).toEqual(["Builder|Dispatched builder: Builder"]);
  });

  it("reports every agent that finds no room and leaves it pending, trying the rest", () => {
    const { workspace, swarm, launch } = setUp(["coordinator", "scout", "builder"]);
    const full = Array.from({ length: 16 }, (_, i) => agentPane(`busy-${i}`));
    workspace.getState().setPanes(full, "sixteen");
    launch();
    expect(swarm.getState().agents.map((a) => [a.status, a.paneId])).toEqual([
      ["pending", undefined],
      ["pending", undefined],
      ["pending", undefined],
    ]);
    expect(logTexts(swarm)).toEqual(["Coordinator", "Scout", "Builder"].map((n) => `${n}|${dispatchFailure(n)}`));
    expect(dispatchFailure("Scout")).toBe(
      "Could not dispatch Scout: every pane in this tab is busy. Close a pane or open a new tab, then dispatch again.",
    );
    expect(workspace.getState().panes().map((p) => p.id)).toEqual(full.map((p) => p.id));
  });

  it("fills the last free slot and reports the agents after it", () => {
    const { workspace, swarm, launch } = setUp(["coordinator", "builder"]);
    const almost = [...Array.from({ length: 15 }, (_, i) => agentPane(`busy-${i}`)), pane("free", { cwd: "/w" })];
    workspace.getState().setPanes(almost, "sixteen");
    launch();
    expect(swarm.getState().agents.map((a) => a.status)).toEqual(["running", "pending"]);
    expect(logTexts(swarm)[1]).toBe(`Builder|${dispatchFailure("Builder")}`);
  });
});

describe("shown status", () => {
  const tabs: Tab[] = [
    { id: "t", title: "t", color: "orange", mode: "swarm", layoutId: "split", panes: [pane("p1"), pane("p2")], activePaneId: "p1" },
  ];
  it.each([
    [undefined, false, "pending"],
    ["gone", true, "pending"],
    ["p1", true, "running"],
    ["p2", false, "idle"],
  ] as const)("pane %s, working %s → %s", (paneId, working, expected) => {
    expect(shownStatus({ paneId }, tabs, () => working)).toBe(expected);
  });
});
