// What the page has been handed by the native side since it started.
import { create } from "zustand";

import { listen, OPEN_FOLDER_EVENT, signalReady } from "./ipc";

interface LaunchState {
  /** Folders received through the open-folder event, oldest first, each once. */
  folders: string[];
  addFolder(path: string): void;
}

export const useLaunchStore = create<LaunchState>()((set) => ({
  folders: [],
  addFolder: (path) =>
    set((state) => (state.folders.includes(path) ? state : { folders: [...state.folders, path] })),
}));

/**
 * Installs the start-up listeners, then tells the native side it may deliver
 * what it queued. Call once, before the first render. Resolves to the function
 * that removes the listeners.
 */
export async function startLaunchEvents(): Promise<() => void> {
  const unlisten = listen<unknown>(OPEN_FOLDER_EVENT, (payload) => {
    // The payload crosses a process boundary: take only what the contract promises.
    if (typeof payload === "string" && payload !== "") {
      useLaunchStore.getState().addFolder(payload);
    }
  });
  await signalReady();
  return unlisten;
}
