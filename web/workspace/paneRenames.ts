// A respawned pane comes back under a new id. Stores that refer to panes by
// id (the swarm's agents) listen here to follow it, without the workspace
// store knowing them.

export type PaneRenameListener = (oldId: string, newId: string) => void;

const listeners = new Set<PaneRenameListener>();

/** Calls `listener` with (old id, new id) after each respawn; returns the unsubscribe. */
export function onPaneRenamed(listener: PaneRenameListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyPaneRenamed(oldId: string, newId: string): void {
  for (const listener of [...listeners]) {
    try {
      listener(oldId, newId);
    } catch (error) {
      console.warn(`[workspace] pane rename listener failed: ${String(error)}`);
    }
  }
}
