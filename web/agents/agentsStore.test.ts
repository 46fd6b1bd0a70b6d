// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";

import { resetPersistWarningsForTests } from "../foundation/persist";
import { NotConnectedError } from "../platform/platformApi";
import {
  AGENTS_KEY,
  createAgentsStore,
  visibleAgents,
  type AgentDefinition,
  type AgentsApi,
} from "./agentsStore";

type Remote = { id: string; name: string; systemPrompt: string };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function fakeApi(remote: Remote[] = []) {
  let next = 0;
  return {
    listAgents: vi.fn(async (_projectId: string) => remote),
    createAgent: vi.fn(async (_projectId: string, _name: string, _prompt: string) => ({
      id: `r${++next}`,
      name: "",
      systemPrompt: "",
    })),
    updateAgent: vi.fn(async (_id: string, _changes: object) => ({})),
    deleteAgent: vi.fn(async (_id: string) => ({})),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function storeOver(api: ReturnType<typeof fakeApi>, stored?: unknown) {
  if (stored !== undefined) localStorage.setItem(AGENTS_KEY, JSON.stringify(stored));
  return createAgentsStore(api as unknown as AgentsApi);
}

const saved = () => JSON.parse(localStorage.getItem(AGENTS_KEY) ?? "null");

const def = (fields: Partial<AgentDefinition> & { id: string }): AgentDefinition => ({
  name: fields.id,
  cliCommand: "claude",
  systemPrompt: "be brief",
  ...fields,
});

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetPersistWarningsForTests();
});

describe("stored form", () => {
  it.each([
    ["a bare array", [def({ id: "a" })], { agents: [def({ id: "a" })], dirty: [], tombstoned: [] }],
    [
      "the full record, dropping damaged entries and duplicate ids",
      {
        agents: [def({ id: "a" }), { id: 3 }, "x", def({ id: "a", name: "dup" }), { id: "b", name: "B", systemPrompt: "p" }],
        dirty: ["a", 7, "a"],
        tombstoned: ["r9"],
      },
      {
        agents: [def({ id: "a" }), { id: "b", name: "B", systemPrompt: "p", cliCommand: "claude" }],
        dirty: ["a"],
        tombstoned: ["r9"],
      },
    ],
    ["garbage", { agents: "no" }, { agents: [], dirty: [], tombstoned: [] }],
  ])("reads %s", (_label, stored, expected) => {
    const state = storeOver(fakeApi(), stored).getState();
    expect({ agents: state.agents, dirty: state.dirty, tombstoned: state.tombstoned }).toEqual(expected);
  });

  it("keeps a damaged record aside instead of losing it", () => {
    localStorage.setItem(AGENTS_KEY, "{not json");
    storeOver(fakeApi());
    expect(localStorage.getItem(`${AGENTS_KEY}.corrupt`)).toBe("{not json");
  });
});

describe("visibleAgents", () => {
  const agents = [def({ id: "free" }), def({ id: "p1", projectId: "P" }), def({ id: "q1", projectId: "Q" })];
  it.each([
    ["P", ["free", "p1"]],
    [null, ["free"]],
  ])("project %s sees %j", (project, ids) => {
    expect(visibleAgents(agents, project).map((agent) => agent.id)).toEqual(ids);
  });
});

describe("local edits", () => {
  it("adds with a fresh id and normalised fields, and saves without a project", async () => {
    const api = fakeApi();
    const store = storeOver(api);
    const agent = store.getState().addAgent({ name: "  Rev ", cliCommand: "  ", systemPrompt: " keep me \n" });
    expect(agent).toMatchObject({ name: "Rev", cliCommand: "claude", systemPrompt: " keep me \n" });
    expect(agent.id).toMatch(/^agent-[0-9a-z]+-\d+$/);
    expect(agent).not.toHaveProperty("projectId");
    await settle();
    expect(api.createAgent).not.toHaveBeenCalled();
    expect(saved().agents).toEqual([agent]);
  });

  it("never sends the command line to the service", async () => {
    const api = fakeApi();
    const store = storeOver(api);
    await store.getState().pullFromPlatform("P");
    const { id } = store.getState().addAgent({ name: "A", cliCommand: "codex --secret", systemPrompt: "p" });
    await settle();
    store.getState().updateAgent(id, { name: "B", cliCommand: "codex --other" });
    await settle();
    const sent = JSON.stringify([api.createAgent.mock.calls, api.updateAgent.mock.calls]);
    expect(sent).not.toContain("codex");
    expect(api.updateAgent).toHaveBeenCalledWith("r1", { name: "B", systemPrompt: "p" });
    expect(store.getState().dirty).toEqual([]);
  });

  it("keeps an edit dirty when the service refuses it", async () => {
    const api = fakeApi();
    api.updateAgent.mockRejectedValueOnce(new Error("down"));
    const store = storeOver(api, { agents: [def({ id: "a", remoteId: "ra", projectId: "P" })] });
    store.getState().updateAgent("a", { systemPrompt: "new" });
    await settle();
    expect(store.getState().dirty).toEqual(["a"]);
    expect(saved().dirty).toEqual(["a"]);
  });

  it.each([
    ["linked: tombstones the remote id until the service confirms", { remoteId: "ra" }, ["ra"], []],
    ["local-only: tombstones the local id", {}, ["a"], ["a"]],
  ])("deletes %s", async (_label, fields, right, after) => {
    const api = fakeApi();
    const gate = deferred<object>();
    api.deleteAgent.mockReturnValueOnce(gate.promise);
    const store = storeOver(api, { agents: [def({ id: "a", ...fields })], dirty: ["a"] });
    store.getState().deleteAgent("a");
    expect(saved()).toEqual({ agents: [], dirty: [], tombstoned: right });
    gate.resolve({});
    await settle();
    expect(store.getState().tombstoned).toEqual(after);
  });
});

describe("push-create", () => {
  /** A store bound to P with one definition whose create has not returned yet. */
  async function createOnItsWay() {
    const api = fakeApi();
    const gate = deferred<Remote>();
    api.createAgent.mockReturnValueOnce(gate.promise);
    const store = storeOver(api);
    await store.getState().pullFromPlatform("P");
    const { id } = store.getState().addAgent({ name: "A", cliCommand: "", systemPrompt: "p" });
    return { api, gate, store, id };
  }

  it("creates once per id, however many pushes start while it is on its way", async () => {
    const { api, gate, store, id } = await createOnItsWay();
    await store.getState().pullFromPlatform("P");
    store.getState().updateAgent(id, { name: "A2" });
    expect(api.createAgent).toHaveBeenCalledTimes(1);

    gate.resolve({ id: "r7", name: "A", systemPrompt: "p" });
    await settle();
    // The rename made meanwhile follows as an update.
    expect(api.updateAgent).toHaveBeenCalledWith("r7", { name: "A2", systemPrompt: "p" });
    expect(store.getState().agents[0]).toMatchObject({ id, remoteId: "r7", projectId: "P", name: "A2" });
    expect(store.getState().dirty).toEqual([]);
  });

  it("deletes on the service what a create made after the definition was deleted", async () => {
    const { api, gate, store, id } = await createOnItsWay();
    store.getState().deleteAgent(id);
    expect(store.getState().tombstoned).toEqual([id]);

    gate.resolve({ id: "r7", name: "A", systemPrompt: "p" });
    await settle();
    expect(api.deleteAgent).toHaveBeenCalledWith("r7");
    expect(store.getState().tombstoned).toEqual([]);
    expect(store.getState().agents).toEqual([]);
  });

  it("does not keep a second copy of an agent a pull saw before its create returned", async () => {
    const { api, gate, store, id } = await createOnItsWay();
    api.listAgents.mockResolvedValueOnce([{ id: "r7", name: "A", systemPrompt: "p" }]);
    await store.getState().pullFromPlatform("P");
    gate.resolve({ id: "r7", name: "A", systemPrompt: "p" });
    await settle();
    expect(store.getState().agents).toEqual([
      { id, remoteId: "r7", projectId: "P", name: "A", systemPrompt: "p", cliCommand: "claude" },
    ]);
    expect(saved().agents).toEqual(store.getState().agents);
  });

  it("leaves a failed create local-only for the next pull", async () => {
    const api = fakeApi();
    api.createAgent.mockRejectedValueOnce(new Error("down"));
    const store = storeOver(api);
    await store.getState().pullFromPlatform("P");
    store.getState().addAgent({ name: "A", cliCommand: "", systemPrompt: "p" });
    await settle();
    expect(store.getState().agents[0]?.remoteId).toBeUndefined();
    await store.getState().pullFromPlatform("P");
    await settle();
    expect(store.getState().agents[0]?.remoteId).toBe("r1");
  });
});

describe("pull", () => {
  it("merges the service's list with the local one", async () => {
    const api = fakeApi([
      { id: "r-clean", name: "Server name", systemPrompt: "server" },
      { id: "r-dirty", name: "Server", systemPrompt: "server" },
      { id: "r-gone", name: "Deleted here", systemPrompt: "x" },
      { id: "r-new", name: "New", systemPrompt: "fresh" },
    ]);
    const store = storeOver(api, {
      agents: [
        def({ id: "dirty", remoteId: "r-dirty", projectId: "P", name: "Mine", systemPrompt: "mine" }),
        def({ id: "clean", remoteId: "r-clean", projectId: "P", cliCommand: "codex" }),
        def({ id: "dropped", remoteId: "r-dropped", projectId: "P" }),
        def({ id: "other", remoteId: "r-other", projectId: "Q" }),
        def({ id: "dirty-missing", remoteId: "r-dm", projectId: "P" }),
        def({ id: "unbound" }),
        def({ id: "local-q", projectId: "Q" }),
      ],
      dirty: ["dirty", "dirty-missing"],
      tombstoned: ["r-gone"],
    });
    await store.getState().pullFromPlatform("P");
    await settle();

    const state = store.getState();
    expect(api.deleteAgent).toHaveBeenCalledWith("r-gone");
    expect(state.agents).toEqual([
      def({ id: "dirty", remoteId: "r-dirty", projectId: "P", name: "Mine", systemPrompt: "mine" }),
      { id: "clean", remoteId: "r-clean", projectId: "P", name: "Server name", systemPrompt: "server", cliCommand: "codex" },
      def({ id: "other", remoteId: "r-other", projectId: "Q" }),
      def({ id: "dirty-missing", remoteId: "r-dm", projectId: "P" }),
      // An unbound definition is adopted by the project it was first pulled in.
      def({ id: "unbound", remoteId: "r1", projectId: "P" }),
      def({ id: "local-q", projectId: "Q" }),
      { id: "r-new", remoteId: "r-new", projectId: "P", name: "New", systemPrompt: "fresh", cliCommand: "claude" },
    ]);
    expect(api.createAgent).toHaveBeenCalledTimes(1);
    expect(api.createAgent).toHaveBeenCalledWith("P", "unbound", "be brief");
    expect(state.tombstoned).toEqual([]);
    expect(saved().agents).toEqual(state.agents);
  });

  it.each([
    ["not connected", new NotConnectedError(), 0],
    ["a failure", new Error("boom"), 1],
  ])("keeps the list as it was on %s", async (_label, error, warnings) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const api = fakeApi();
    api.listAgents.mockRejectedValueOnce(error);
    const store = storeOver(api, [def({ id: "a" })]);
    await store.getState().pullFromPlatform("P");
    expect(store.getState().agents).toEqual([def({ id: "a" })]);
    expect(store.getState().currentProjectId).toBe("P");
    expect(warn).toHaveBeenCalledTimes(warnings);
    if (warnings) expect(warn).toHaveBeenCalledWith("Agent pull failed:", error);
  });
});
