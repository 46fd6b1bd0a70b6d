// The workspace store: the settings record and the workspace (views, tabs,
// panes, recents, presets, the saved session) in one store, persisted together.
import { create } from "zustand";

import { shellPlatform } from "../foundation/platform";
import { loadSettings, saveSettings, type SettingsRecord } from "../foundation/settings";
import { createSettingsActions, type SettingsActions } from "../foundation/settingsActions";
import type {
  LaunchWorkspaceOptions,
  LayoutPreset,
  PendingPanel,
  RecentWorkspace,
  SavedTab,
  Tab,
  WorkspaceView,
} from "./records";

export interface WorkspaceFields {
  view: WorkspaceView;
  workspaceLive: boolean;
  tabs: Tab[];
  activeTabId: string | null;
  pendingPanel: PendingPanel | null;
}

export interface WorkspaceActions {
  setView(view: WorkspaceView): void;
  closeWorkspace(): void;
  launchWorkspace(options: LaunchWorkspaceOptions): void;
  clearPendingPanel(): void;
}

export type WorkspaceState = SettingsRecord &
  SettingsActions &
  WorkspaceFields &
  WorkspaceActions & {
    recents: RecentWorkspace[];
    presets: LayoutPreset[];
    lastSession: SavedTab | null;
    lastTabs: SavedTab[];
  };

export const useWorkspaceStore = create<WorkspaceState>()((set, get) => {
  const settings = loadSettings(shellPlatform()) as SettingsRecord & {
    recents: RecentWorkspace[];
    presets: LayoutPreset[];
    lastSession: SavedTab | null;
    lastTabs: SavedTab[];
  };
  return {
    ...settings,
    ...createSettingsActions<WorkspaceState>(set, get),
    view: "home",
    workspaceLive: false,
    tabs: [],
    activeTabId: null,
    pendingPanel: null,
    setView(view) {
      set(view === "workspace" ? { view, workspaceLive: true } : { view });
    },
    closeWorkspace() {
      set({ lastSession: null, view: "home", workspaceLive: false });
      saveSettings(get());
    },
    launchWorkspace(options) {
      set({ view: "workspace", workspaceLive: true, pendingPanel: options.panel ?? "terminals" });
    },
    clearPendingPanel() {
      set({ pendingPanel: null });
    },
  };
});
