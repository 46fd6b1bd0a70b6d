// The swarm: its goal, its agents, the pipeline checklist and the swarm log, kept in
// local storage and written back after every change.
import { create, type StoreApi, type UseBoundStore } from "zustand";

import { makeId } from "../foundation/ids";
import { loadPersisted, savePersisted, storageKey } from "../foundation/persist";
import { onPaneRenamed } from "../workspace/paneRenames";

export const SWARM_KEY = storageKey("swarm");

/** The swarm log keeps only its newest entries. */
export const SWARM_LOG_LIMIT = 200;

export type SwarmAgentStatus = "pending" | "running";

export interface SwarmAgent {
  id: string;
  role: string;
  name: string;
  cliCommand: string;
  systemPrompt: string;
  status: SwarmAgentStatus;
  paneId?: string;
}

export interface PipelineItem {
  id: string;
  label: string;
  done: boolean;
}

export interface PipelineStage {
  id: string;
  label: string;
  items: PipelineItem[];
}

export interface SwarmLogEntry {
  from: string;
  to: string;
  text: string;
  n: number;
  at: number;
}

export interface StoredSwarm {
  goal: string;
  agents: SwarmAgent[];
  pipeline: PipelineStage[];
  mailbox: SwarmLogEntry[];
}

export type NewSwarmAgent = Pick<SwarmAgent, "role" | "name" | "cliCommand" | "systemPrompt">;
export type SwarmAgentPatch = Partial<Omit<SwarmAgent, "id">>;

export interface SwarmState extends StoredSwarm {
  setGoal(goal: string): void;
  addAgent(agent: NewSwarmAgent): SwarmAgent;
  updateAgent(id: string, patch: SwarmAgentPatch): void;
  removeAgent(id: string): void;
  /** Moves every agent bound to pane `oldPaneId` to `newPaneId`. */
  renamePane(oldPaneId: string, newPaneId: string): void;
  addItem(stageId: string, label: string): void;
  toggleItem(stageId: string, itemId: string): void;
  post(entry: Pick<SwarmLogEntry, "from" | "to" | "text">): void;
}

const STAGES: readonly { id: string; label: string }[] = [
  { id: "analyze", label: "Analyze" },
  { id: "extract", label: "Extract" },
  { id: "verify", label: "Verify" },
  { id: "synthesize", label: "Synthesize" },
];

export function defaultPipeline(): PipelineStage[] {
  return STAGES.map((stage) => ({ ...stage, items: [] }));
}

const isString = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isTime = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** Keeps the entries `read` accepts; anything but an array reads as none. */
function listOf<T>(value: unknown, read: (entry: Record<string, unknown>) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    const item = isRecord(entry) ? read(entry) : null;
    return item === null ? [] : [item];
  });
}

function agentFrom(value: Record<string, unknown>): SwarmAgent | null {
  const { id, role, name, cliCommand, systemPrompt, status, paneId } = value;
  if (!isString(id) || id === "" || !isString(role) || !isString(name)) return null;
  const agent: SwarmAgent = {
    id,
    role,
    name,
    cliCommand: isString(cliCommand) ? cliCommand : "claude",
    systemPrompt: isString(systemPrompt) ? systemPrompt : "",
    status: status === "running" ? "running" : "pending",
  };
  if (isString(paneId) && paneId !== "") agent.paneId = paneId;
  return agent;
}

function itemFrom(value: Record<string, unknown>): PipelineItem | null {
  const { id, label, done } = value;
  return isString(id) && isString(label) ? { id, label, done: done === true } : null;
}

function logEntryFrom(value: Record<string, unknown>): SwarmLogEntry | null {
  const { from, to, text, n, at } = value;
  if (!isString(from) || !isString(text) || !isTime(n) || !isTime(at)) return null;
  return { from, to: isString(to) ? to : "", text, n, at };
}

/** The four stages always come back, each with the items stored under its id. */
function pipelineFrom(value: unknown): PipelineStage[] {
  const stored = listOf(value, (stage) =>
    isString(stage.id) ? { id: stage.id, items: listOf(stage.items, itemFrom) } : null,
  );
  return defaultPipeline().map((stage) => ({
    ...stage,
    items: stored.find((candidate) => candidate.id === stage.id)?.items ?? [],
  }));
}

/** Reads the stored record; only a plain object counts, and damaged parts fall back one by one. */
export function swarmFromStored(value: unknown): StoredSwarm | null {
  if (!isRecord(value)) return null;
  return {
    goal: isString(value.goal) ? value.goal : "",
    agents: listOf(value.agents, agentFrom),
    pipeline: pipelineFrom(value.pipeline),
    mailbox: listOf(value.mailbox, logEntryFrom).slice(-SWARM_LOG_LIMIT),
  };
}

export type SwarmStore = UseBoundStore<StoreApi<SwarmState>>;

export function createSwarmStore(now: () => number = Date.now): SwarmStore {
  const initial = loadPersisted(SWARM_KEY, swarmFromStored, {
    goal: "",
    agents: [],
    pipeline: defaultPipeline(),
    mailbox: [],
  });

  return create<SwarmState>()((set, get) => {
    const change = (partial: Partial<StoredSwarm>) => {
      set(partial);
      const { goal, agents, pipeline, mailbox } = get();
      savePersisted(SWARM_KEY, { goal, agents, pipeline, mailbox });
    };
    const changeItems = (stageId: string, edit: (items: PipelineItem[]) => PipelineItem[]) =>
      change({
        pipeline: get().pipeline.map((stage) =>
          stage.id === stageId ? { ...stage, items: edit(stage.items) } : stage,
        ),
      });

    return {
      ...initial,

      setGoal(goal) {
        change({ goal });
      },

      addAgent({ role, name, cliCommand, systemPrompt }) {
        const agent: SwarmAgent = {
          id: makeId("swarm", now()),
          role,
          name,
          cliCommand,
          systemPrompt,
          status: "pending",
        };
        change({ agents: [...get().agents, agent] });
        return agent;
      },

      updateAgent(id, patch) {
        change({ agents: get().agents.map((agent) => (agent.id === id ? { ...agent, ...patch } : agent)) });
      },

      removeAgent(id) {
        change({ agents: get().agents.filter((agent) => agent.id !== id) });
      },

      renamePane(oldPaneId, newPaneId) {
        const { agents } = get();
        if (!agents.some((agent) => agent.paneId === oldPaneId)) return;
        change({
          agents: agents.map((agent) => (agent.paneId === oldPaneId ? { ...agent, paneId: newPaneId } : agent)),
        });
      },

      addItem(stageId, label) {
        changeItems(stageId, (items) => [...items, { id: makeId("item", now()), label, done: false }]);
      },

      toggleItem(stageId, itemId) {
        changeItems(stageId, (items) =>
          items.map((item) => (item.id === itemId ? { ...item, done: !item.done } : item)),
        );
      },

      post({ from, to, text }) {
        const { mailbox } = get();
        const entry: SwarmLogEntry = { from, to, text, n: (mailbox.at(-1)?.n ?? 0) + 1, at: now() };
        change({ mailbox: [...mailbox, entry].slice(-SWARM_LOG_LIMIT) });
      },
    };
  });
}

export const useSwarmStore = createSwarmStore();

// A respawned pane comes back under a new id; its agent follows it.
onPaneRenamed((oldId, newId) => useSwarmStore.getState().renamePane(oldId, newId));
