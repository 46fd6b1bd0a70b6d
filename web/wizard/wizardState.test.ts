import { describe, expect, it } from "vitest";

import { launchPanes } from "../workspace/placement";
import { layoutById } from "../workspace/layouts";
import type { AgentEntry, LayoutPreset, RecentWorkspace } from "../workspace/records";
import {
  agentsIntro,
  initialWizardState,
  launchOptions,
  matchingQuickPick,
  presetFromWizard,
  terminalCaption,
  wizardReducer,
  type WizardAction,
  type WizardState,
} from "./wizardState";

const run = (actions: WizardAction[], from = initialWizardState()): WizardState =>
  actions.reduce(wizardReducer, from);

const count = (n: number): WizardAction => ({ type: "setTerminalCount", count: n });
const folder = (path: string): WizardAction => ({ type: "pickFolder", folder: path });
const edit = (pane: number, field: "name" | "cliCommand" | "initialPrompt", value: string) =>
  ({ type: "editAgent", pane, field, value }) as WizardAction;
const pick = (pane: number, command: string): WizardAction => ({
  type: "quickPick",
  pane,
  command,
});

const recent: RecentWorkspace = {
  folder: "/src/api",
  layoutId: "six",
  mode: "space",
  agentCount: 1,
  agents: [{ name: "Codex", cliCommand: "codex" }],
  openedAt: 5,
  projectId: "prj-9",
  projectName: "API",
};

const preset: LayoutPreset = {
  id: "preset-1",
  name: "Pair",
  folder: "/src/web",
  layoutId: "split",
  mode: "space",
  agents: [{ name: "Claude Code", cliCommand: "claude", initialPrompt: "hi" }],
};

describe("quick picks and agent fields", () => {
  it.each([
    ["Codex", "claude", "Claude Code"],
    ["Reviewer", "claude", "Reviewer"],
    ["", "claude", "Claude Code"],
    ["   ", "agy", "Antigravity"],
    ["Antigravity", "codex", "Codex"],
  ])("name %j after picking %s is %j", (name, command, expected) => {
    const state = run([count(2), edit(1, "name", name), pick(1, command)]);
    expect(state.agents[1]).toEqual({ name: expected, cliCommand: command });
    expect(matchingQuickPick(state.agents[1])).toBe(command);
  });

  it("stores the whole list on any edit, every missing pane filled with empty entries", () => {
    const state = run([count(4), edit(2, "initialPrompt", "fix the tests")]);
    expect(state.agents).toEqual([
      { name: "", cliCommand: "" },
      { name: "", cliCommand: "" },
      { name: "", cliCommand: "", initialPrompt: "fix the tests" },
      { name: "", cliCommand: "" },
    ]);
    expect(matchingQuickPick(state.agents[0])).toBeNull();
  });

  it.each([
    ["a pane past the count", edit(1, "name", "x")],
    ["a negative pane", pick(-1, "claude")],
    ["a count without a layout plate", count(3)],
    ["an empty folder", folder("")],
  ])("ignores %s", (_, action) => {
    const before = initialWizardState();
    expect(wizardReducer(before, action)).toBe(before);
  });
});

describe("launch options", () => {
  const six: WizardAction[] = [count(6)];
  for (let pane = 0; pane < 6; pane += 1) six.push(pick(pane, "claude"));

  it.each<[string, WizardAction[], boolean, object]>([
    ["the defaults, without agents", [], false, { layoutId: "single", mode: "space" }],
    [
      "four panes with one agent",
      [folder("/w"), count(4), pick(0, "claude")],
      true,
      {
        folder: "/w",
        layoutId: "quad",
        mode: "space",
        agents: [
          { name: "Claude Code", cliCommand: "claude" },
          { name: "", cliCommand: "" },
          { name: "", cliCommand: "" },
          { name: "", cliCommand: "" },
        ],
      },
    ],
    [
      "six filled cards cut back to two panes",
      [...six, count(2)],
      true,
      {
        layoutId: "split",
        mode: "space",
        agents: [
          { name: "Claude Code", cliCommand: "claude" },
          { name: "Claude Code", cliCommand: "claude" },
        ],
      },
    ],
    [
      "a chosen recent, with its project",
      [{ type: "chooseRecent", recent }],
      true,
      {
        folder: "/src/api",
        layoutId: "six",
        mode: "space",
        agents: [{ name: "Codex", cliCommand: "codex" }],
        projectId: "prj-9",
        projectName: "API",
      },
    ],
    [
      "a chosen recent and then another folder, without its project",
      [{ type: "chooseRecent", recent }, folder("/elsewhere")],
      false,
      { folder: "/elsewhere", layoutId: "six", mode: "space" },
    ],
    [
      "a chosen recent and then a preset in another folder, without its project",
      [{ type: "chooseRecent", recent }, { type: "choosePreset", preset }],
      false,
      { folder: "/src/web", layoutId: "split", mode: "space" },
    ],
    [
      "a recent of an unknown layout, keeping the count",
      [count(4), { type: "chooseRecent", recent: { ...recent, layoutId: "nine", agents: [] } }],
      false,
      {
        folder: "/src/api",
        layoutId: "quad",
        mode: "space",
        projectId: "prj-9",
        projectName: "API",
      },
    ],
    [
      "a preset without a folder, keeping the folder",
      [folder("/w"), { type: "choosePreset", preset: { ...preset, folder: undefined } }],
      true,
      {
        folder: "/w",
        layoutId: "split",
        mode: "space",
        agents: [{ name: "Claude Code", cliCommand: "claude", initialPrompt: "hi" }],
      },
    ],
    [
      "a blank prompt, left out",
      [pick(0, "codex"), edit(0, "initialPrompt", "  ")],
      true,
      { layoutId: "single", mode: "space", agents: [{ name: "Codex", cliCommand: "codex" }] },
    ],
  ])("%s", (_, actions, withAgents, expected) => {
    expect(launchOptions(run(actions), withAgents)).toEqual(expected);
  });

  it("gives a pane with a blank command a plain shell, whatever its name and prompt", () => {
    const state = run([
      count(2),
      edit(0, "name", "Reviewer"),
      edit(0, "initialPrompt", "review"),
      pick(1, "codex"),
    ]);
    const options = launchOptions(state, true);
    const panes = launchPanes(layoutById(options.layoutId), options.folder, options.agents);
    expect(panes.map((pane) => pane.agentConfig?.cliCommand ?? null)).toEqual([null, "codex"]);
  });

  it("survives malformed stored entries", () => {
    const agents = [null, { name: 4, cliCommand: "claude" }] as unknown as AgentEntry[];
    const state = run([{ type: "chooseRecent", recent: { ...recent, agents } }]);
    expect(state.agents).toEqual([
      { name: "", cliCommand: "" },
      { name: "", cliCommand: "claude" },
    ]);
  });
});

describe("presets", () => {
  it.each(["", "   "])("cannot save the name %j", (name) => {
    expect(presetFromWizard(run([folder("/w")]), name)).toBeNull();
  });

  it("saves Pair with the folder, the layout and the pane entries", () => {
    const state = run([folder("/w"), count(2), pick(0, "claude"), pick(1, "codex")]);
    expect(presetFromWizard(state, "  Pair ")).toEqual({
      name: "Pair",
      folder: "/w",
      layoutId: "split",
      mode: "space",
      agents: [
        { name: "Claude Code", cliCommand: "claude" },
        { name: "Codex", cliCommand: "codex" },
      ],
    });
  });
});

describe("texts", () => {
  it.each([
    [1, "1 terminal · 1×1"],
    [2, "2 terminals · 2×1"],
    [10, "10 terminals · 5×2"],
    [12, "12 terminals · 4×3"],
  ])("captions %i", (n, caption) => {
    expect(terminalCaption(n)).toBe(caption);
  });

  it.each([
    ["/src/api", 'on launch in "/src/api". Leave'],
    [null, 'on launch in "your home folder". Leave'],
  ])("names the folder %j in the agents sentence", (path, part) => {
    expect(agentsIntro(path)).toContain(part);
  });
});
