// Recent workspaces and layout presets: the starting points the wizard offers.
import { layoutById } from "./layouts";
import { hasCommand } from "./placement";
import type {
  AgentEntry,
  LaunchWorkspaceOptions,
  LayoutPreset,
  RecentWorkspace,
  WorkspaceMode,
} from "./records";

/** Recents without a project beyond this many fall off; project recents stay. */
export const MAX_FOLDER_RECENTS = 8;

/** The recent record of a launch, or null when it names neither folder nor project. */
export function recentFromLaunch(
  options: LaunchWorkspaceOptions,
  now: number,
): RecentWorkspace | null {
  const folder = options.folder ?? "";
  if (folder === "" && !options.projectId) return null;
  const layout = layoutById(options.layoutId);
  // Entries beyond the pane count never ran, so they are not part of the record.
  const agents = (options.agents ?? [])
    .slice(0, layout.panes)
    .filter((entry) => hasCommand(entry.cliCommand))
    .map(copyAgent);
  const recent: RecentWorkspace = {
    folder,
    layoutId: layout.id,
    mode: options.mode === "swarm" ? "swarm" : "space",
    agentCount: agents.length,
    agents,
    openedAt: now,
  };
  if (options.projectId) recent.projectId = options.projectId;
  if (options.projectName) recent.projectName = options.projectName;
  return recent;
}

/**
 * Puts `recent` first and drops the older record it replaces: the one of the
 * same project, or without a project the project-less one of the same folder.
 * Every project record stays; project-less ones are cut to the newest eight.
 */
export function addRecent(
  recents: readonly RecentWorkspace[],
  recent: RecentWorkspace,
): RecentWorkspace[] {
  const { projectId, folder } = recent;
  const replaces = (r: RecentWorkspace) =>
    projectId ? r.projectId === projectId : !r.projectId && r.folder === folder;
  const older = recents.filter((r) => !replaces(r));
  let folderOnly = 0;
  return [recent, ...older].filter((r) => !!r.projectId || ++folderOnly <= MAX_FOLDER_RECENTS);
}

/** Drops the recents of a deleted project. */
export function withoutProject(
  recents: readonly RecentWorkspace[],
  projectId: string,
): RecentWorkspace[] {
  return recents.filter((r) => r.projectId !== projectId);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function copyAgent(entry: AgentEntry): AgentEntry {
  const copy: AgentEntry = { name: entry.name, cliCommand: entry.cliCommand };
  if (entry.initialPrompt !== undefined) copy.initialPrompt = entry.initialPrompt;
  return copy;
}

function agentEntriesFrom(value: unknown): AgentEntry[] {
  if (!Array.isArray(value)) return [];
  const entries: AgentEntry[] = [];
  for (const item of value) {
    if (!isRecord(item) || typeof item.name !== "string" || typeof item.cliCommand !== "string") {
      continue;
    }
    const entry: AgentEntry = { name: item.name, cliCommand: item.cliCommand };
    if (typeof item.initialPrompt === "string") entry.initialPrompt = item.initialPrompt;
    entries.push(entry);
  }
  return entries;
}

const modeFrom = (value: unknown): WorkspaceMode => (value === "swarm" ? "swarm" : "space");

function optionalText<T extends object>(target: T, key: keyof T & string, value: unknown): void {
  if (typeof value === "string") (target as Record<string, unknown>)[key] = value;
}

/** Stored recents the wizard can show; entries without a folder text are dropped. */
export function recentsFrom(value: unknown): RecentWorkspace[] {
  if (!Array.isArray(value)) return [];
  const recents: RecentWorkspace[] = [];
  for (const item of value) {
    if (!isRecord(item) || typeof item.folder !== "string") continue;
    const agents = agentEntriesFrom(item.agents);
    const recent: RecentWorkspace = {
      folder: item.folder,
      layoutId: typeof item.layoutId === "string" ? item.layoutId : "single",
      mode: modeFrom(item.mode),
      agentCount: Number.isFinite(item.agentCount) ? (item.agentCount as number) : agents.length,
      agents,
      openedAt: Number.isFinite(item.openedAt) ? (item.openedAt as number) : 0,
    };
    optionalText(recent, "projectId", item.projectId);
    optionalText(recent, "projectName", item.projectName);
    recents.push(recent);
  }
  return recents;
}

/** Stored presets; entries without a text id and name are dropped. */
export function presetsFrom(value: unknown): LayoutPreset[] {
  if (!Array.isArray(value)) return [];
  const presets: LayoutPreset[] = [];
  for (const item of value) {
    if (!isRecord(item) || typeof item.id !== "string" || typeof item.name !== "string") continue;
    const preset: LayoutPreset = {
      id: item.id,
      name: item.name,
      layoutId: typeof item.layoutId === "string" ? item.layoutId : "single",
      mode: modeFrom(item.mode),
      agents: agentEntriesFrom(item.agents),
    };
    optionalText(preset, "folder", item.folder);
    presets.push(preset);
  }
  return presets;
}
