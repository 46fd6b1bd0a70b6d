// Keeps the editor's working folder on the active tab's: the folder of its first pane, in
// pane order, that has one. The file tree, quick open and memory notes all read it there.
import { useEffect } from "react";

import { useEditorStore } from "../workspace/editor/editorStore";
import type { Tab } from "../workspace/records";
import { folderOrNone } from "../workspace/tabs";
import { useWorkspaceStore } from "../workspace/workspaceStore";

export const tabWorkingFolder = (tab: Tab): string | null =>
  tab.panes.map((pane) => folderOrNone(pane.cwd)).find((folder) => folder !== undefined) ?? null;

export function useWorkingFolderSync(): void {
  const folder = useWorkspaceStore((state) => tabWorkingFolder(state.activeTab()));
  useEffect(() => useEditorStore.getState().setWorkingFolder(folder), [folder]);
}
