// The open files of the editor: one tab per path, the text as edited and as last read or
// written, and the folder the file tree and quick open show.
import { create } from "zustand";

import { errorMessage } from "../../foundation/ipc";
import { baseName, languageForPath, readTextFile } from "../files/fileSystem";

export interface EditorTab {
  path: string;
  name: string;
  language: string;
  /** The text as edited. */
  content: string;
  /** The text last read or written. */
  savedContent: string;
  /** The file could not be read; such a tab is never written. */
  readError: boolean;
  /** The last failed save's error. */
  saveError?: string;
}

export interface EditorState {
  workingFolder: string | null;
  tabs: EditorTab[];
  activePath: string | null;
  /** Grows with every open request; the rail shows the editor when it changes. */
  openTick: number;
  setWorkingFolder(folder: string | null): void;
  openFile(path: string): Promise<void>;
}

export const useEditorStore = create<EditorState>()((set, get) => {
  const activate = (path: string): void =>
    set((state) => ({ activePath: path, openTick: state.openTick + 1 }));

  return {
    workingFolder: null,
    tabs: [],
    activePath: null,
    openTick: 0,

    setWorkingFolder(folder) {
      if (get().workingFolder !== folder) set({ workingFolder: folder });
    },

    async openFile(path) {
      if (get().tabs.some((tab) => tab.path === path)) {
        activate(path);
        return;
      }
      let content: string;
      let readError = false;
      try {
        content = await readTextFile(path);
      } catch (err) {
        const message = errorMessage(err);
        console.error("[editor] failed to read", path, message);
        content = `// Could not open this file:\n// ${message}`;
        readError = true;
      }
      // Opened twice quickly: the first read to finish made the tab.
      if (get().tabs.some((tab) => tab.path === path)) {
        activate(path);
        return;
      }
      const tab: EditorTab = {
        path,
        name: baseName(path),
        language: languageForPath(path),
        content,
        savedContent: content,
        readError,
      };
      set((state) => ({ tabs: [...state.tabs, tab], activePath: path, openTick: state.openTick + 1 }));
    },
  };
});
