// Which side panels of the workspace screen are out, and which rail panel is
// chosen. Page-lifetime state: the chosen panel survives the rail being hidden
// and the screen being remounted; nothing here is saved.
import { create } from "zustand";

export const RAIL_PANELS = [
  "Command blocks",
  "Browser",
  "Editor",
  "Tarsel Assistant",
  "Agents",
  "Prompts",
  "Memory",
  "Osric",
] as const;

export type RailPanel = (typeof RAIL_PANELS)[number];

export interface RailState {
  railShown: boolean;
  filesShown: boolean;
  railPanel: RailPanel;
  /** Both side panels come out, as when the workspace screen opens. */
  showSidePanels(): void;
  showRail(): void;
  hideRail(): void;
  toggleFiles(): void;
  /** Chooses a panel and brings the rail out (opening a file, a preview, Osric). */
  selectRailPanel(panel: RailPanel): void;
  /** A press on a rail button: the chosen panel's button hides the rail, another chooses. */
  pressRailButton(panel: RailPanel): void;
}

export const useRailStore = create<RailState>()((set, get) => ({
  railShown: true,
  filesShown: true,
  railPanel: "Command blocks",
  showSidePanels() {
    set({ railShown: true, filesShown: true });
  },
  showRail() {
    set({ railShown: true });
  },
  hideRail() {
    set({ railShown: false });
  },
  toggleFiles() {
    set({ filesShown: !get().filesShown });
  },
  selectRailPanel(panel) {
    set({ railPanel: panel, railShown: true });
  },
  pressRailButton(panel) {
    const { railShown, railPanel } = get();
    if (railShown && railPanel === panel) set({ railShown: false });
    else set({ railPanel: panel, railShown: true });
  },
}));
