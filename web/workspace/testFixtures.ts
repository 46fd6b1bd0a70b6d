// Small fixtures for the workspace tests: tabs, panes and a recording project sync.
import type { ProjectSync } from "./projectSync";
import type { AgentConfig, LayoutId, Pane, Tab } from "./records";

export function pane(id: string, extra: Partial<Pane> = {}): Pane {
  return { id, ...extra };
}

export function agent(id: string, config: Partial<AgentConfig> = {}): Pane {
  return pane(id, { agentConfig: { name: "Claude Code", cliCommand: "claude", ...config } });
}

/** A tab of `panes` in `layoutId`, the first pane active unless told otherwise. */
export function tab(layoutId: LayoutId, panes: Pane[], extra: Partial<Tab> = {}): Tab {
  return {
    id: "tab-1",
    title: "Workspace",
    color: "orange",
    mode: "space",
    layoutId,
    panes,
    activePaneId: panes[0]?.id ?? null,
    ...extra,
  };
}

/** `count` plain panes p1…pN. */
export function plainPanes(count: number, cwd?: string): Pane[] {
  return Array.from({ length: count }, (_, i) => pane(`p${i + 1}`, cwd ? { cwd } : {}));
}

export const ids = (panes: readonly Pane[]): string[] => panes.map((p) => p.id);

/** A sync that records its calls in order; `list` decides what listing does. */
export function recordingSync(list: () => Promise<readonly string[]>) {
  const calls: string[] = [];
  const sync: ProjectSync = {
    listProjectIds: () => {
      calls.push("list");
      return list();
    },
    setTasksProject: (id) => calls.push(`tasks:${id}`),
    pullTasks: async (id) => {
      calls.push(`pullTasks:${id}`);
    },
    pullAgents: async (id) => {
      calls.push(`pullAgents:${id}`);
    },
  };
  return { sync, calls };
}
