// Records of the workspace: tabs, panes, layouts, and what the settings record
// keeps of them between runs.

export type LayoutId =
  | "single"
  | "split"
  | "quad"
  | "six"
  | "eight"
  | "ten"
  | "twelve"
  | "fourteen"
  | "sixteen";

export interface Layout {
  id: LayoutId;
  label: string;
  panes: number;
  columns: number;
  rows: number;
}

export type PaneKind = "terminal" | "browser" | "thread";
export type TabColor = "orange" | "red" | "green" | "blue" | "purple" | "gray";
export type WorkspaceMode = "space" | "swarm";
export type WorkspaceView = "home" | "wizard" | "workspace";
export type PendingPanel = "terminals" | "swarm" | "osric";

export interface AgentConfig {
  name: string;
  cliCommand: string;
  oneShot?: boolean;
  initialPrompt?: string;
  systemPrompt?: string;
}

export interface WorktreeAttachment {
  repoPath: string;
  branch: string;
  path: string;
}

export interface Pane {
  id: string;
  cwd?: string;
  kind?: PaneKind;
  agentConfig?: AgentConfig;
  worktree?: WorktreeAttachment;
  respawns?: number;
}

export interface Tab {
  id: string;
  title: string;
  color: TabColor;
  mode: WorkspaceMode;
  layoutId: LayoutId;
  panes: Pane[];
  activePaneId: string | null;
  projectId?: string;
  projectName?: string;
  launchFolder?: string;
}

/** An agent entry as the wizard and presets hold it. */
export interface AgentEntry {
  name: string;
  cliCommand: string;
  initialPrompt?: string;
}

/** What a saved pane keeps of its agent: enough to start it again. */
export interface SavedAgent {
  name: string;
  cliCommand: string;
}

export interface SavedPane {
  kind?: PaneKind;
  cwd?: string;
  agent?: SavedAgent;
}

export interface SavedTab {
  folder?: string;
  layoutId: string;
  mode?: WorkspaceMode;
  projectId?: string;
  projectName?: string;
  title?: string;
  panes?: SavedPane[];
}

export interface RecentWorkspace {
  folder: string;
  layoutId: string;
  mode: WorkspaceMode;
  agentCount: number;
  agents: AgentEntry[];
  openedAt: number;
  projectId?: string;
  projectName?: string;
}

export interface LayoutPreset {
  id: string;
  name: string;
  folder?: string;
  layoutId: string;
  mode: WorkspaceMode;
  agents: AgentEntry[];
}

/** A preset as the wizard hands it over, before it gets its id. */
export type NewLayoutPreset = Omit<LayoutPreset, "id">;

export interface LaunchWorkspaceOptions {
  folder?: string;
  layoutId?: string;
  mode?: WorkspaceMode;
  agents?: AgentEntry[];
  projectId?: string;
  projectName?: string;
  panel?: PendingPanel;
}

export interface LaunchCliOptions {
  cliCommand: string;
  /** The agent's name, and the title of the tab opened when no pane is free. */
  label: string;
  /** Called with the new pane's id before the pane is placed. */
  onPane?: (paneId: string) => void;
  revealPanel?: PendingPanel;
  oneShot?: boolean;
  initialPrompt?: string;
  cwd?: string;
  worktree?: WorktreeAttachment;
  /** A pane of the active tab whose slot the new pane takes. */
  replacePaneId?: string;
}
