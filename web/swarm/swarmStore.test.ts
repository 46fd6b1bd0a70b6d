// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import { resetPersistWarningsForTests } from "../foundation/persist";
import { createWorkspaceStore } from "../workspace/workspaceStore";
import { MAIL_INSTRUCTIONS, ROLES, rolePrompt } from "./roles";
import { createSwarmStore, SWARM_KEY, SWARM_LOG_LIMIT, useSwarmStore } from "./swarmStore";

beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
});

const stored = () => JSON.parse(localStorage.getItem(SWARM_KEY) ?? "null");
const storeOver = (record: unknown) => {
  localStorage.setItem(SWARM_KEY, JSON.stringify(record));
  return createSwarmStore();
};
const DEFAULT_STAGES = [
  ["analyze", "Analyze"],
  ["extract", "Extract"],
  ["verify", "Verify"],
  ["synthesize", "Synthesize"],
];
const stageSummary = (pipeline: { id: string; label: string }[]) => pipeline.map((s) => [s.id, s.label]);
const entry = (n: number) => ({ from: "Tarsel", to: "Builder", text: `t${n}`, n, at: 1000 + n });

describe("swarm store", () => {
  it("writes the whole record after every change", () => {
    const store = createSwarmStore(() => 1_700_000_000_000);
    const s = store.getState();
    s.setGoal("ship it");
    const builder = s.addAgent({ role: "builder", name: "Builder", cliCommand: "claude", systemPrompt: "p" });
    s.updateAgent(builder.id, { paneId: "pane-1", status: "running" });
    s.addItem("verify", "run the tests");
    s.post({ from: "Tarsel", to: "Builder", text: "Dispatched builder: Builder" });

    const record = stored();
    expect(Object.keys(record).sort()).toEqual(["agents", "goal", "mailbox", "pipeline"]);
    expect(record.goal).toBe("ship it");
    expect(record.agents).toEqual([
      {
        id: expect.stringMatching(/^swarm-loyw3v28-\d+$/),
        role: "builder",
        name: "Builder",
        cliCommand: "claude",
        systemPrompt: "p",
        status: "running",
        paneId: "pane-1",
      },
    ]);
    expect(stageSummary(record.pipeline)).toEqual(DEFAULT_STAGES);
    expect(record.pipeline[2].items).toEqual([
      { id: expect.stringMatching(/^item-loyw3v28-\d+$/), label: "run the tests", done: false },
    ]);
    expect(record.mailbox).toEqual([
      { from: "Tarsel", to: "Builder", text: "Dispatched builder: Builder", n: 1, at: 1_700_000_000_000 },
    ]);

    s.removeAgent(builder.id);
    expect(stored().agents).toEqual([]);
  });

  it("toggles pipeline items in their own stage only", () => {
    const s = createSwarmStore().getState();
    s.addItem("analyze", "read the code");
    s.addItem("analyze", "list the risks");
    const [first, second] = createSwarmStore().getState().pipeline[0]!.items;
    s.toggleItem("analyze", first!.id);
    s.toggleItem("extract", second!.id);
    expect(stored().pipeline[0].items.map((i: { done: boolean }) => i.done)).toEqual([true, false]);
    s.toggleItem("analyze", first!.id);
    expect(stored().pipeline[0].items.map((i: { done: boolean }) => i.done)).toEqual([false, false]);
  });

  it("numbers log entries and keeps only the newest when posting past the limit", () => {
    const s = createSwarmStore().getState();
    for (let i = 0; i < SWARM_LOG_LIMIT + 5; i += 1) s.post({ from: "a", to: "", text: `m${i}` });
    const mailbox = stored().mailbox;
    expect(mailbox).toHaveLength(SWARM_LOG_LIMIT);
    expect([mailbox[0].n, mailbox[0].text, mailbox.at(-1).n]).toEqual([6, "m5", SWARM_LOG_LIMIT + 5]);
  });

  it.each([
    ["an array", [1, 2]],
    ["a string", "swarm"],
    ["a number", 7],
  ])("ignores a stored value that is %s", (_what, value) => {
    const s = storeOver(value).getState();
    expect([s.goal, s.agents, s.mailbox]).toEqual(["", [], []]);
    expect(stageSummary(s.pipeline)).toEqual(DEFAULT_STAGES);
  });

  it("loads a stored record, dropping damaged parts one by one", () => {
    const s = storeOver({
      goal: 42,
      agents: [
        { id: "swarm-1", role: "scout", name: "Scout", cliCommand: "codex", systemPrompt: "x", status: "running", paneId: "pane-3" },
        { id: "", role: "scout", name: "No id" },
        "junk",
        { id: "swarm-2", role: "builder", name: "Builder", status: "weird" },
      ],
      pipeline: [
        { id: "verify", label: "Renamed", items: [{ id: "item-1", label: "check", done: true }, { label: "no id" }] },
        { id: "unknown", label: "Extra", items: [] },
      ],
      mailbox: "not a list",
    }).getState();
    expect(s.goal).toBe("");
    expect(s.agents).toEqual([
      { id: "swarm-1", role: "scout", name: "Scout", cliCommand: "codex", systemPrompt: "x", status: "running", paneId: "pane-3" },
      { id: "swarm-2", role: "builder", name: "Builder", cliCommand: "claude", systemPrompt: "", status: "pending" },
    ]);
    expect(stageSummary(s.pipeline)).toEqual(DEFAULT_STAGES);
    expect(s.pipeline[2]!.items).toEqual([{ id: "item-1", label: "check", done: true }]);
    expect(s.mailbox).toEqual([]);
  });

  it("loads only the newest log entries of a longer stored list, numbering on from them", () => {
    const mailbox = Array.from({ length: 250 }, (_, i) => entry(i + 1));
    const store = storeOver({ goal: "g", agents: [], pipeline: [], mailbox });
    const loaded = store.getState().mailbox;
    expect([loaded.length, loaded[0]!.n, loaded.at(-1)!.n]).toEqual([SWARM_LOG_LIMIT, 51, 250]);
    store.getState().post({ from: "x", to: "y", text: "next" });
    expect(stored().mailbox.at(-1).n).toBe(251);
  });
});

describe("pane binding", () => {
  it("follows a respawned pane and leaves agents of other panes alone", () => {
    const workspace = createWorkspaceStore();
    workspace.getState().launchWorkspace({ folder: "/w", layoutId: "split" });
    const [first, second] = workspace.getState().panes().map((p) => p.id);
    useSwarmStore.setState({ agents: [] });
    const s = useSwarmStore.getState();
    const a = s.addAgent({ role: "builder", name: "A", cliCommand: "claude", systemPrompt: "" });
    const b = s.addAgent({ role: "builder", name: "B", cliCommand: "claude", systemPrompt: "" });
    s.updateAgent(a.id, { paneId: first });
    s.updateAgent(b.id, { paneId: second });

    workspace.getState().respawnPane(first!);
    const renamed = workspace.getState().panes()[0]!.id;
    expect(renamed).not.toBe(first);
    expect(useSwarmStore.getState().agents.map((agent) => agent.paneId)).toEqual([renamed, second]);
    expect(stored().agents.map((agent: { paneId: string }) => agent.paneId)).toEqual([renamed, second]);
  });
});

describe("role prompts", () => {
  it("teaches every role how to send and answer mail", () => {
    expect(MAIL_INSTRUCTIONS).toBe(
      " Mail from the user or another agent arrives as a line in your terminal naming a file to read; act on it and reply by following the reply: line in that file's header. To start a message, write a file into .tarsel/mail/outbox/ whose first line is 'to: <recipient>' ('to: you' reaches the user) and second line is 'from: <your name>'.",
    );
    expect(ROLES.map((r) => [r.role, r.name, rolePrompt(r).split(".")[0]])).toEqual([
      ["coordinator", "Coordinator", "You are the swarm coordinator"],
      ["scout", "Scout", "You are a scout"],
      ["builder", "Builder", "You are a builder"],
      ["reviewer", "Reviewer", "You are a reviewer"],
    ]);
    for (const info of ROLES) expect(rolePrompt(info).endsWith(`.${MAIL_INSTRUCTIONS}`)).toBe(true);
  });
});
