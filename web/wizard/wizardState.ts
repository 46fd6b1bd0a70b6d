// What the workspace wizard holds while the user sets up a workspace, and the
// rules that turn it into a launch or a preset. No React, no store, no IPC.
import { agentDisplayName, QUICK_PICK_CLIS } from "../agents/agentConfig";
import { isLayoutId, layoutById, LAYOUTS } from "../workspace/layouts";
import type {
  AgentEntry,
  Layout,
  LaunchWorkspaceOptions,
  LayoutPreset,
  NewLayoutPreset,
  RecentWorkspace,
} from "../workspace/records";

/** The terminal counts offered as plates, smallest first. */
export const TERMINAL_COUNTS: readonly number[] = [1, 2, 4, 6, 8, 10, 12];

/** The names a quick pick may overwrite: they were filled in by a quick pick, not typed. */
export const QUICK_PICK_NAMES: readonly string[] = QUICK_PICK_CLIS.map(agentDisplayName);

export type WizardStep = 1 | 2;

export interface WizardProject {
  id: string;
  name: string;
}

export interface WizardState {
  step: WizardStep;
  folder: string | null;
  terminalCount: number;
  /** Per pane, in pane order; may run past the terminal count, and those entries are ignored. */
  agents: AgentEntry[];
  /** Taken from a chosen recent workspace. */
  project: WizardProject | null;
}

export type AgentField = "name" | "cliCommand" | "initialPrompt";

export type WizardAction =
  | { type: "showStep"; step: WizardStep }
  | { type: "pickFolder"; folder: string }
  | { type: "setTerminalCount"; count: number }
  | { type: "chooseRecent"; recent: RecentWorkspace }
  | { type: "choosePreset"; preset: LayoutPreset }
  | { type: "quickPick"; pane: number; command: string }
  | { type: "editAgent"; pane: number; field: AgentField; value: string };

/** Where the wizard starts every time it opens. */
export function initialWizardState(): WizardState {
  return { step: 1, folder: null, terminalCount: 1, agents: [], project: null };
}

/** The layout with exactly `count` panes; the single pane when there is none. */
export function layoutForCount(count: number): Layout {
  return LAYOUTS.find((layout) => layout.panes === count) ?? layoutById("single");
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** A clean copy of a stored entry; anything that is not text becomes empty. */
function entryFrom(value: unknown): AgentEntry {
  const item = (typeof value === "object" && value !== null ? value : {}) as Partial<AgentEntry>;
  const entry: AgentEntry = { name: text(item.name), cliCommand: text(item.cliCommand) };
  if (typeof item.initialPrompt === "string") entry.initialPrompt = item.initialPrompt;
  return entry;
}

function entriesFrom(value: unknown): AgentEntry[] {
  return Array.isArray(value) ? value.map(entryFrom) : [];
}

/** The whole list with an empty entry in every pane slot up to `count` that has none. */
export function filledAgents(agents: readonly AgentEntry[], count: number): AgentEntry[] {
  const filled = agents.map(entryFrom);
  while (filled.length < count) filled.push({ name: "", cliCommand: "" });
  return filled;
}

/** The pane count a stored layout id stands for, or null when the layout is unknown. */
function paneCountOf(layoutId: unknown): number | null {
  return isLayoutId(layoutId) ? layoutById(layoutId).panes : null;
}

const folderOrNull = (folder: unknown): string | null =>
  typeof folder === "string" && folder.trim() !== "" ? folder : null;

/** The name a quick pick leaves: its agent's name unless the user typed one of their own. */
export function nameAfterQuickPick(name: string, command: string): string {
  const keep = name.trim() !== "" && !QUICK_PICK_NAMES.includes(name);
  return keep ? name : agentDisplayName(command);
}

/** The quick-pick command an entry runs, or null. */
export function matchingQuickPick(entry: AgentEntry | undefined): string | null {
  const command = entry?.cliCommand.trim() ?? "";
  return QUICK_PICK_CLIS.find((pick) => pick === command) ?? null;
}

function updateAgent(
  state: WizardState,
  pane: number,
  update: (entry: AgentEntry) => AgentEntry,
): WizardState {
  if (!Number.isInteger(pane) || pane < 0 || pane >= state.terminalCount) return state;
  const agents = filledAgents(state.agents, state.terminalCount);
  agents[pane] = update(agents[pane] as AgentEntry);
  return { ...state, agents };
}

export function wizardReducer(state: WizardState, action: WizardAction): WizardState {
  switch (action.type) {
    case "showStep":
      return action.step === 1 || action.step === 2 ? { ...state, step: action.step } : state;
    case "pickFolder": {
      const folder = folderOrNull(action.folder);
      // A project belongs to the folder it was opened on, so another folder leaves it behind.
      return folder === null ? state : { ...state, folder, project: null };
    }
    case "setTerminalCount":
      return TERMINAL_COUNTS.includes(action.count)
        ? { ...state, terminalCount: action.count }
        : state;
    case "chooseRecent": {
      const { recent } = action;
      const project =
        typeof recent.projectId === "string" && recent.projectId !== ""
          ? { id: recent.projectId, name: text(recent.projectName) }
          : null;
      return {
        ...state,
        folder: folderOrNull(recent.folder),
        project,
        terminalCount: paneCountOf(recent.layoutId) ?? state.terminalCount,
        agents: entriesFrom(recent.agents),
      };
    }
    case "choosePreset": {
      const { preset } = action;
      const folder = folderOrNull(preset.folder);
      const movesFolder = folder !== null && folder !== state.folder;
      return {
        ...state,
        folder: folder ?? state.folder,
        project: movesFolder ? null : state.project,
        terminalCount: paneCountOf(preset.layoutId) ?? state.terminalCount,
        agents: entriesFrom(preset.agents),
      };
    }
    case "quickPick":
      return updateAgent(state, action.pane, (entry) => ({
        ...entry,
        cliCommand: action.command,
        name: nameAfterQuickPick(entry.name, action.command),
      }));
    case "editAgent":
      return updateAgent(state, action.pane, (entry) => ({
        ...entry,
        [action.field]: action.value,
      }));
    default:
      return state;
  }
}

/** The entries the panes of the chosen count run; entries past the last pane are dropped. */
function paneAgents(state: WizardState): AgentEntry[] {
  return state.agents.slice(0, state.terminalCount).map((entry) => {
    const copy = entryFrom(entry);
    // A blank prompt would only type nothing after the agent starts.
    if (copy.initialPrompt?.trim() === "") delete copy.initialPrompt;
    return copy;
  });
}

/**
 * What the launch hands to the workspace. Blank commands stay in the list: each keeps its
 * pane's place, and the workspace opens a plain shell there.
 */
export function launchOptions(state: WizardState, withAgents: boolean): LaunchWorkspaceOptions {
  const options: LaunchWorkspaceOptions = {
    layoutId: layoutForCount(state.terminalCount).id,
    mode: "space",
  };
  if (state.folder !== null) options.folder = state.folder;
  if (withAgents) options.agents = paneAgents(state);
  if (state.project) {
    options.projectId = state.project.id;
    if (state.project.name !== "") options.projectName = state.project.name;
  }
  return options;
}

export const canSavePreset = (name: string): boolean => name.trim() !== "";

/** The preset to store under `name`, or null when the name is blank. */
export function presetFromWizard(state: WizardState, name: string): NewLayoutPreset | null {
  if (!canSavePreset(name)) return null;
  const preset: NewLayoutPreset = {
    name: name.trim(),
    layoutId: layoutForCount(state.terminalCount).id,
    mode: "space",
    agents: paneAgents(state),
  };
  if (state.folder !== null) preset.folder = state.folder;
  return preset;
}

/** "4 terminals · 2×2". */
export function terminalCaption(count: number): string {
  const { columns, rows } = layoutForCount(count);
  return `${count} terminal${count === 1 ? "" : "s"} · ${columns}×${rows}`;
}

/** "2 agents", "1 agent". */
export function agentCountLabel(count: number): string {
  return `${count} agent${count === 1 ? "" : "s"}`;
}

/** The sentence under the agents step's title. */
export function agentsIntro(folder: string | null): string {
  return (
    "Assign a CLI agent to each terminal. Each pane auto-runs its command on launch in " +
    `"${folder ?? "your home folder"}". Leave blank for a plain shell.`
  );
}
