// Ties the open-files store to the workspace screen: the working folder follows the active
// tab, opening a file brings out the editor panel, and modifier+S saves the shown file.
import { useEffect, useRef } from "react";

import { registerEditorSave } from "../../frame/frameSeams";
import { useRailStore } from "../../frame/railStore";
import type { Tab } from "../records";
import { folderOrNone } from "../tabs";
import { useWorkspaceStore } from "../workspaceStore";
import { useEditorStore } from "./editorStore";

/** The folder of the first pane of `tab` that has one. */
export const tabFolder = (tab: Tab): string | null =>
  tab.panes.map((pane) => folderOrNone(pane.cwd)).find((folder) => folder !== undefined) ?? null;

function saveActiveTab(): boolean {
  const { activePath, saveTab } = useEditorStore.getState();
  if (activePath === null) return false;
  void saveTab(activePath);
  return true;
}

export function useEditorWiring(): void {
  const folder = useWorkspaceStore((state) => tabFolder(state.activeTab()));
  useEffect(() => useEditorStore.getState().setWorkingFolder(folder), [folder]);

  const openTick = useEditorStore((state) => state.openTick);
  const seenTick = useRef(openTick);
  useEffect(() => {
    if (openTick === seenTick.current) return;
    seenTick.current = openTick;
    useRailStore.getState().selectRailPanel("Editor");
  }, [openTick]);

  useEffect(() => registerEditorSave(saveActiveTab), []);
}
