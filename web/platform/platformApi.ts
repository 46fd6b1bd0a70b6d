// The platform service's REST client. It reads the session token from the token holder
// and never keeps one of its own.
import { getAuthToken, loadAuthToken, setAuthToken } from "./authToken";
import { loadOrigin, platformHostName } from "./origin";
import { statusFromWire, statusToWire, type TaskStatus } from "./taskStatus";

export const REQUEST_TIMEOUT_MS = 30_000;

export const SESSION_EXPIRED_MESSAGE =
  "Your Tarsel session expired - reconnect in Settings → Platform Connection.";

export class NotConnectedError extends Error {
  constructor() {
    super("Not connected to Tarsel");
    this.name = "NotConnectedError";
  }
}

export function timeoutMessage(): string {
  return `The Tarsel server did not respond within ${Math.round(REQUEST_TIMEOUT_MS / 1000)}s. Check your connection and try again.`;
}

export interface RequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

async function serverError(reply: Response): Promise<string | null> {
  try {
    const body: unknown = await reply.json();
    if (typeof body === "object" && body !== null) {
      const error = (body as { error?: unknown }).error;
      if (typeof error === "string" && error !== "") return error;
    }
  } catch {
    // No JSON body: the generic text names the path and status.
  }
  return null;
}

/** One call to the service; resolves with the parsed JSON reply. */
export async function platformRequest<T = unknown>(
  path: string,
  options: RequestOptions = {},
  explicitKey?: string,
): Promise<T> {
  await loadAuthToken();
  const key = explicitKey ?? getAuthToken();
  if (key === null || key === "") throw new NotConnectedError();
  const origin = await loadOrigin();

  const abort = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    abort.abort();
  }, REQUEST_TIMEOUT_MS);
  const timeoutAware = (e: unknown): never => {
    throw timedOut ? new Error(timeoutMessage()) : e;
  };
  try {
    const reply = await fetch(`${origin}${path}`, {
      method: options.method,
      body: options.body,
      headers: {
        "Content-Type": "application/json",
        Authorization: `Bearer ${key}`,
        ...options.headers,
      },
      signal: abort.signal,
    }).catch(timeoutAware);

    if (!reply.ok) {
      const error = await serverError(reply);
      if (reply.status === 401 && explicitKey === undefined) {
        // A sign-in that happened meanwhile is not undone by the old token's refusal.
        if (getAuthToken() === key) setAuthToken(null);
        throw new Error(SESSION_EXPIRED_MESSAGE);
      }
      if (reply.status === 401) throw new Error(`That key was rejected by ${platformHostName()}.`);
      throw new Error(error ?? `Platform API ${path} failed (${reply.status})`);
    }
    return (await reply.json().catch(timeoutAware)) as T;
  } finally {
    clearTimeout(timer);
  }
}

export interface Project {
  id: string;
  name: string;
  description?: string;
}

export interface Task {
  id: string;
  instructions: string;
  taskKnowledge: string;
  status: TaskStatus;
  createdAt: string;
}

export interface TaskChanges {
  instructions?: string;
  taskKnowledge?: string;
  status?: TaskStatus | string;
}

export interface Agent {
  id: string;
  name: string;
  systemPrompt: string;
}

export interface SavedProviderKey {
  provider: string;
  masked: string;
}

function localTask(task: unknown): Task {
  const record = (typeof task === "object" && task !== null ? task : {}) as Record<string, unknown>;
  return { ...record, status: statusFromWire(record.status) } as Task;
}

const json = (method: string, body: unknown): RequestOptions => ({
  method,
  body: JSON.stringify(body),
});

const GET: RequestOptions = { method: "GET" };
const DELETE: RequestOptions = { method: "DELETE" };

export const platformApi = {
  listProjects: (explicitKey?: string) =>
    platformRequest<Project[]>("/api/projects", GET, explicitKey),

  createProject: (name: string, description?: string) =>
    platformRequest<Project>(
      "/api/projects",
      json("POST", description === undefined ? { name } : { name, description }),
    ),

  deleteProject: (projectId: string) =>
    platformRequest<unknown>(`/api/projects/${projectId}`, DELETE),

  listTasks: async (projectId: string): Promise<Task[]> => {
    const tasks = await platformRequest<unknown>(`/api/projects/${projectId}/tasks`, GET);
    return Array.isArray(tasks) ? tasks.map(localTask) : [];
  },

  createTask: async (projectId: string, instructions: string, taskKnowledge: string) =>
    localTask(
      await platformRequest<unknown>(
        `/api/projects/${projectId}/tasks`,
        json("POST", { instructions, taskKnowledge }),
      ),
    ),

  updateTask: async (taskId: string, changes: TaskChanges) => {
    const { status, ...rest } = changes;
    const body = status ? { ...rest, status: statusToWire(status) } : rest;
    return localTask(await platformRequest<unknown>(`/api/tasks/${taskId}`, json("PATCH", body)));
  },

  deleteTask: (taskId: string) => platformRequest<unknown>(`/api/tasks/${taskId}`, DELETE),

  listAgents: (projectId: string) =>
    platformRequest<Agent[]>(`/api/projects/${projectId}/agents`, GET),

  createAgent: (projectId: string, name: string, systemPrompt: string) =>
    platformRequest<Agent>(`/api/projects/${projectId}/agents`, json("POST", { name, systemPrompt })),

  updateAgent: (agentId: string, changes: { name?: string; systemPrompt?: string }) =>
    platformRequest<unknown>(`/api/agents/${agentId}`, json("PATCH", changes)),

  deleteAgent: (agentId: string) => platformRequest<unknown>(`/api/agents/${agentId}`, DELETE),

  setByokKey: (provider: string, key: string) =>
    platformRequest<{ masked: string }>("/api/byok", json("POST", { provider, key })),

  listByokKeys: () => platformRequest<{ keys: SavedProviderKey[] }>("/api/byok", GET),

  deleteByokKey: (provider: string) =>
    platformRequest<unknown>(`/api/byok?provider=${encodeURIComponent(provider)}`, DELETE),
};
