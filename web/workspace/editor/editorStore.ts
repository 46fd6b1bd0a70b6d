// The open files of the editor: one tab per path, the text as edited and as last read or
// written, and the folder the file tree and quick open show.
import { create } from "zustand";

import { errorMessage } from "../../foundation/ipc";
import { baseName, languageForPath, readTextFile, writeTextFile } from "../files/fileSystem";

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
  closeTab(path: string): void;
  setActive(path: string): void;
  updateContent(path: string, text: string): void;
  saveTab(path: string): Promise<void>;
  /** Takes the disk's text into a clean tab (changes made by agents); never drops edits. */
  reloadFromDisk(path: string): Promise<void>;
  isDirty(path: string): boolean;
  /** Open files at `from`, or inside it when it is a folder, move to `to` with their edits. */
  followRename(from: string, to: string): void;
}

export const NEVER_LOADED_SAVE_ERROR = "This file never loaded; reopen it before saving.";

// How long after a save the file's own change event is taken for that save, not a change.
const RECENTLY_SAVED_MS = 500;

// Paths saved within the last moments, so the watcher's echo of our own write does not
// replace text typed since the save started. Counted, so that a second save's window is
// not cut short by the end of the first one's.
const recentlySaved = new Map<string, number>();

function markSaving(path: string): () => void {
  recentlySaved.set(path, (recentlySaved.get(path) ?? 0) + 1);
  return () => {
    const left = (recentlySaved.get(path) ?? 1) - 1;
    if (left > 0) recentlySaved.set(path, left);
    else recentlySaved.delete(path);
  };
}

const isTabDirty = (tab: EditorTab): boolean => tab.content !== tab.savedContent;

export const useEditorStore = create<EditorState>()((set, get) => {
  const activate = (path: string): void =>
    set((state) => ({ activePath: path, openTick: state.openTick + 1 }));
  const tabOf = (path: string): EditorTab | undefined => get().tabs.find((tab) => tab.path === path);
  const patch = (path: string, change: Partial<EditorTab>): void =>
    set((state) => ({
      tabs: state.tabs.map((tab) => (tab.path === path ? { ...tab, ...change } : tab)),
    }));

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

    closeTab(path) {
      const { tabs, activePath } = get();
      const index = tabs.findIndex((tab) => tab.path === path);
      if (index < 0) return;
      const rest = tabs.filter((_, i) => i !== index);
      const next = activePath !== path ? activePath : (rest[index] ?? rest[rest.length - 1])?.path ?? null;
      set({ tabs: rest, activePath: next });
    },

    setActive(path) {
      if (tabOf(path)) set({ activePath: path });
    },

    updateContent(path, text) {
      if (tabOf(path)?.content !== text) patch(path, { content: text });
    },

    async saveTab(path) {
      const tab = tabOf(path);
      if (!tab) return;
      if (tab.readError) {
        // Writing the error text shown in its place would destroy the real file.
        console.error("[editor] refusing to save", path, "— file never loaded (read error)");
        patch(path, { saveError: NEVER_LOADED_SAVE_ERROR });
        return;
      }
      if (!isTabDirty(tab) && tab.saveError === undefined) return;
      const text = tab.content;
      const unmark = markSaving(path);
      try {
        await writeTextFile(path, text);
        patch(path, { savedContent: text, saveError: undefined });
      } catch (err) {
        patch(path, { saveError: errorMessage(err) });
      } finally {
        setTimeout(unmark, RECENTLY_SAVED_MS);
      }
    },

    async reloadFromDisk(path) {
      const before = tabOf(path);
      if (!before || isTabDirty(before) || recentlySaved.has(path)) return;
      let text: string;
      try {
        text = await readTextFile(path);
      } catch {
        return;
      }
      // Typed into, saved or closed while the file was read: the newer state stands.
      const now = tabOf(path);
      if (!now || isTabDirty(now) || now.savedContent !== before.savedContent || recentlySaved.has(path)) return;
      patch(path, { content: text, savedContent: text, readError: false });
    },

    isDirty(path) {
      const tab = tabOf(path);
      return tab !== undefined && isTabDirty(tab);
    },

    followRename(from, to) {
      const moved = (path: string): string | null => {
        if (path === from) return to;
        const separator = path.charAt(from.length);
        return path.startsWith(from) && (separator === "/" || separator === "\\") ? to + path.slice(from.length) : null;
      };
      const { tabs, activePath } = get();
      if (!tabs.some((tab) => moved(tab.path) !== null)) return;
      set({
        tabs: tabs.map((tab) => {
          const path = moved(tab.path);
          return path === null ? tab : { ...tab, path, name: baseName(path), language: languageForPath(path) };
        }),
        activePath: activePath === null ? null : (moved(activePath) ?? activePath),
      });
    },
  };
});

/** The base names of every tab with unsaved changes. */
export function dirtyTabNames(tabs: readonly EditorTab[]): string[] {
  return tabs.filter(isTabDirty).map((tab) => tab.name);
}
