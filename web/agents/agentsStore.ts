// Saved agent definitions, kept in local storage and mirrored to the service's
// per-project agents. The command line stays on this machine: only name and
// system prompt travel.
import { create, type StoreApi, type UseBoundStore } from "zustand";

import { makeId } from "../foundation/ids";
import { loadPersisted, savePersisted, storageKey } from "../foundation/persist";
import { NotConnectedError, platformApi } from "../platform/platformApi";
import { normaliseDraft, type AgentDraft } from "./agentDraft";

export const AGENTS_KEY = storageKey("agents");

export interface AgentDefinition {
  id: string;
  remoteId?: string;
  name: string;
  cliCommand: string;
  systemPrompt: string;
  projectId?: string;
}

export interface StoredAgents {
  agents: AgentDefinition[];
  dirty: string[];
  tombstoned: string[];
}

export interface AgentsState extends StoredAgents {
  /** The service project of the latest pull; memory only. */
  currentProjectId: string | null;
  addAgent(draft: AgentDraft): AgentDefinition;
  updateAgent(id: string, patch: Partial<AgentDraft>): void;
  deleteAgent(id: string): void;
  pullFromPlatform(projectId: string): Promise<void>;
}

export type AgentsApi = Pick<
  typeof platformApi,
  "listAgents" | "createAgent" | "updateAgent" | "deleteAgent"
>;

const isString = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function definitionFrom(value: unknown): AgentDefinition | null {
  if (!isRecord(value)) return null;
  const { id, remoteId, name, cliCommand, systemPrompt, projectId } = value;
  if (!isString(id) || id === "" || !isString(name) || !isString(systemPrompt)) return null;
  const definition: AgentDefinition = {
    id,
    name,
    cliCommand: isString(cliCommand) ? cliCommand : "claude",
    systemPrompt,
  };
  if (isString(remoteId) && remoteId !== "") definition.remoteId = remoteId;
  if (isString(projectId) && projectId !== "") definition.projectId = projectId;
  return definition;
}

const idList = (value: unknown): string[] =>
  Array.isArray(value) ? [...new Set(value.filter((id): id is string => isString(id)))] : [];

/** Reads the stored record; a bare array is the list alone. Damaged entries are dropped one by one. */
export function agentsFromStored(value: unknown): StoredAgents | null {
  const record = Array.isArray(value) ? { agents: value } : value;
  if (!isRecord(record) || !Array.isArray(record.agents)) return null;
  const agents: AgentDefinition[] = [];
  const seen = new Set<string>();
  for (const entry of record.agents) {
    const definition = definitionFrom(entry);
    if (definition && !seen.has(definition.id)) {
      seen.add(definition.id);
      agents.push(definition);
    }
  }
  return { agents, dirty: idList(record.dirty), tombstoned: idList(record.tombstoned) };
}

/** The definitions a project sees: its own and the unbound ones. */
export function visibleAgents(
  agents: readonly AgentDefinition[],
  projectId: string | null | undefined,
): AgentDefinition[] {
  return agents.filter((agent) => agent.projectId === undefined || agent.projectId === projectId);
}

function remoteAgents(value: unknown): { id: string; name: string; systemPrompt: string }[] {
  if (!Array.isArray(value)) throw new Error("The agents list is not a list");
  return value.flatMap((entry) =>
    isRecord(entry) && isString(entry.id) && entry.id !== "" && isString(entry.name) && isString(entry.systemPrompt)
      ? [{ id: entry.id, name: entry.name, systemPrompt: entry.systemPrompt }]
      : [],
  );
}

const without = (ids: readonly string[], id: string) => ids.filter((other) => other !== id);
const withId = (ids: readonly string[], id: string) => (ids.includes(id) ? [...ids] : [...ids, id]);

export function createAgentsStore(
  api: AgentsApi = platformApi,
): UseBoundStore<StoreApi<AgentsState>> {
  const initial = loadPersisted(AGENTS_KEY, agentsFromStored, {
    agents: [],
    dirty: [],
    tombstoned: [],
  });
  // Local ids with a create on its way: a second create for the same id would duplicate it.
  const creating = new Set<string>();

  return create<AgentsState>()((set, get) => {
    const save = () => {
      const { agents, dirty, tombstoned } = get();
      savePersisted(AGENTS_KEY, { agents, dirty, tombstoned });
    };
    const find = (id: string) => get().agents.find((agent) => agent.id === id);
    const patchAgent = (id: string, patch: Partial<AgentDefinition>) =>
      set({ agents: get().agents.map((agent) => (agent.id === id ? { ...agent, ...patch } : agent)) });
    const clearDirty = (id: string) => {
      set({ dirty: without(get().dirty, id) });
      save();
    };

    async function remoteDelete(remoteId: string): Promise<void> {
      try {
        await api.deleteAgent(remoteId);
      } catch {
        return; // The tombstone stays; the next pull deletes again.
      }
      set({ tombstoned: without(get().tombstoned, remoteId) });
      save();
    }

    async function pushCreate(id: string): Promise<void> {
      const agent = find(id);
      const target = agent?.projectId ?? get().currentProjectId;
      if (!agent || !target || agent.remoteId || creating.has(id)) return;
      creating.add(id);
      const sent = { name: agent.name, systemPrompt: agent.systemPrompt };
      let remoteId: string;
      try {
        const created: unknown = await api.createAgent(target, sent.name, sent.systemPrompt);
        if (!isRecord(created) || !isString(created.id) || created.id === "") return;
        remoteId = created.id;
      } catch {
        return; // Stays local-only; the next pull pushes it again.
      } finally {
        creating.delete(id);
      }

      const current = find(id);
      if (get().tombstoned.includes(id) || !current) {
        // Deleted while the create was on its way: delete what it made.
        set({ tombstoned: withId(without(get().tombstoned, id), remoteId) });
        save();
        await remoteDelete(remoteId);
        return;
      }
      // A pull that ran meanwhile may already have listed the new agent as one of its own.
      set({ agents: get().agents.filter((agent) => agent.id === id || agent.remoteId !== remoteId) });
      patchAgent(id, { remoteId, projectId: target });
      save();
      if (current.name !== sent.name || current.systemPrompt !== sent.systemPrompt) {
        await pushUpdate(id);
      } else {
        clearDirty(id);
      }
    }

    async function pushUpdate(id: string): Promise<void> {
      const agent = find(id);
      if (!agent) return;
      if (!agent.remoteId) return pushCreate(id);
      const sent = { name: agent.name, systemPrompt: agent.systemPrompt };
      try {
        await api.updateAgent(agent.remoteId, sent);
      } catch {
        return; // Stays dirty, so the next pull keeps the local fields.
      }
      // An edit made meanwhile has its own update on the way and keeps the mark until it lands.
      const now = find(id);
      if (now && now.name === sent.name && now.systemPrompt === sent.systemPrompt) clearDirty(id);
    }

    return {
      ...initial,
      currentProjectId: null,

      addAgent(draft) {
        const fields = normaliseDraft(draft);
        const projectId = get().currentProjectId;
        const agent: AgentDefinition = {
          id: makeId("agent"),
          ...fields,
          ...(projectId ? { projectId } : {}),
        };
        set({ agents: [...get().agents, agent] });
        save();
        void pushCreate(agent.id);
        return agent;
      },

      updateAgent(id, patch) {
        const agent = find(id);
        if (!agent) return;
        const fields = normaliseDraft({ ...agent, ...patch });
        patchAgent(id, fields);
        set({ dirty: withId(get().dirty, id) });
        save();
        void pushUpdate(id);
      },

      deleteAgent(id) {
        const agent = find(id);
        if (!agent) return;
        set({
          agents: get().agents.filter((other) => other.id !== id),
          dirty: without(get().dirty, id),
          tombstoned: withId(get().tombstoned, agent.remoteId ?? id),
        });
        save();
        if (agent.remoteId) void remoteDelete(agent.remoteId);
      },

      async pullFromPlatform(projectId) {
        set({ currentProjectId: projectId });
        let remote: ReturnType<typeof remoteAgents>;
        try {
          remote = remoteAgents(await api.listAgents(projectId));
        } catch (error) {
          if (!(error instanceof NotConnectedError)) console.warn("Agent pull failed:", error);
          return;
        }

        const { agents, dirty, tombstoned } = get();
        const isDirty = new Set(dirty);
        const gone = new Set(tombstoned);
        for (const agent of remote) if (gone.has(agent.id)) void remoteDelete(agent.id);
        const live = remote.filter((agent) => !gone.has(agent.id));
        const liveIds = new Set(live.map((agent) => agent.id));
        const byRemote = new Map(
          agents.flatMap((agent) => (agent.remoteId ? [[agent.remoteId, agent] as const] : [])),
        );

        const merge = (r: (typeof live)[number]): AgentDefinition => {
          const local = byRemote.get(r.id);
          if (local && isDirty.has(local.id)) return { ...local, remoteId: r.id, projectId };
          return {
            id: local?.id ?? r.id,
            remoteId: r.id,
            name: r.name,
            systemPrompt: r.systemPrompt,
            cliCommand: local?.cliCommand ?? "claude",
            projectId,
          };
        };
        const ours = (agent: AgentDefinition) =>
          agent.projectId === undefined || agent.projectId === projectId;

        const merged: AgentDefinition[] = [];
        for (const agent of agents) {
          if (agent.remoteId) {
            if (liveIds.has(agent.remoteId)) {
              const r = live.find((candidate) => candidate.id === agent.remoteId);
              if (r) merged.push(merge(r));
            } else if (agent.projectId !== projectId || isDirty.has(agent.id)) {
              merged.push(agent);
            }
          } else if (!ours(agent) || !liveIds.has(agent.id)) {
            merged.push(agent);
          }
        }
        for (const r of live) if (!byRemote.has(r.id)) merged.push(merge(r));

        set({ agents: merged });
        save();
        for (const agent of merged) if (!agent.remoteId && ours(agent)) void pushCreate(agent.id);
      },
    };
  });
}

export const useAgentsStore = createAgentsStore();
