// Mail while the workspace is open: the mail agents computed from the tabs and the panes'
// blocks, a watcher on every agent folder's outbox, and held notes retried when agents change.
import { create } from "zustand";

import type { Unwatch } from "../../foundation/fs";
import { homeDir } from "../../foundation/path";
import { deliverNotification } from "../../workspace/blocksPanel/blockNotifications";
import type { CommandBlock } from "../../workspace/blocks/types";
import { usePaneBlocks } from "../../workspace/paneBlocks";
import { injectIntoPane } from "../../workspace/terminal/paneInput";
import { saveIntoWorkFolder } from "../../workspace/terminal/workFolder";
import { useWorkspaceStore } from "../../workspace/workspaceStore";
import {
  DEFAULT_GUARD,
  readOutbox,
  releaseThread,
  retryHeld,
  send,
  setPausedAndDeliver,
  type MailDeps,
  type Outgoing,
} from "./delivery";
import { liveness, NOT_LIVE, type Liveness } from "./liveness";
import { mailAgents, type MailAgent } from "./mailAgents";
import { useMailStore, type MailMessage } from "./mailStore";
import { watchOutbox } from "./outboxWatch";

export const RETRY_DELAY_MS = 3000;
const SUBMIT_DELAY_MS = 400;

interface MailAgentsState {
  agents: MailAgent[];
  /** The user's home folder, once known. */
  home: string | null;
}

export const useMailAgents = create<MailAgentsState>()(() => ({ agents: [], home: null }));

export const mailDeps: MailDeps = {
  agents: () => useMailAgents.getState().agents,
  write: (name, text, folder) => saveIntoWorkFolder(name, text, folder),
  inject: injectIntoPane,
  submit: (paneId) => {
    setTimeout(() => injectIntoPane(paneId, "\r"), SUBMIT_DELAY_MS);
  },
  now: () => Date.now(),
  notify: (title, body) => void deliverNotification({ title, body }),
  guard: DEFAULT_GUARD,
};

export const sendMail = (outgoing: Outgoing): Promise<MailMessage> => send(useMailStore, mailDeps, outgoing);
export const setMailPaused = (paused: boolean) => setPausedAndDeliver(useMailStore, mailDeps, paused);
export const releaseMailThread = (key: string) => releaseThread(useMailStore, mailDeps, key);

const sameLiveness = (a: Liveness, b: Liveness) => a.live === b.live && a.name === b.name;

/** Starts the mail runtime; the returned function stops it. */
export function startMail(): () => void {
  const live = new Map<string, Liveness>();
  let seen: Readonly<Record<string, readonly CommandBlock[]>> = {};
  const watchers = new Map<string, Promise<Unwatch>>();
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;

  const syncWatchers = (agents: readonly MailAgent[], home: string | null) => {
    const folders = new Set(agents.map((a) => a.cwd).filter((cwd) => cwd !== ""));
    if (home) folders.add(home);
    for (const [folder, unwatch] of watchers) {
      if (folders.has(folder)) continue;
      watchers.delete(folder);
      void unwatch.then((stop) => stop());
    }
    for (const folder of [...folders].sort()) {
      if (!watchers.has(folder)) {
        watchers.set(folder, watchOutbox(folder, (f, text, name) => readOutbox(useMailStore, mailDeps, f, text, name)));
      }
    }
  };

  /** Recomputes the agents; on a change (or when forced) the watchers follow and held notes
   * are retried once things settle. */
  const recompute = (force = false) => {
    if (stopped) return;
    const { home } = useMailAgents.getState();
    const agents = mailAgents(useWorkspaceStore.getState().tabs, (id) => live.get(id) ?? NOT_LIVE, home ?? "");
    if (!force && JSON.stringify(agents) === JSON.stringify(useMailAgents.getState().agents)) return;
    useMailAgents.setState({ agents });
    syncWatchers(agents, home);
    clearTimeout(retryTimer);
    retryTimer = setTimeout(() => retryHeld(useMailStore, mailDeps), RETRY_DELAY_MS);
  };

  const onBlocks = (byPane: Readonly<Record<string, readonly CommandBlock[]>>) => {
    let changed = false;
    for (const [paneId, blocks] of Object.entries(byPane)) {
      if (seen[paneId] === blocks) continue;
      const next = liveness(blocks);
      if (!sameLiveness(next, live.get(paneId) ?? NOT_LIVE)) changed = true;
      live.set(paneId, next);
    }
    for (const paneId of live.keys()) {
      if (paneId in byPane) continue;
      live.delete(paneId);
      changed = true;
    }
    seen = byPane;
    if (changed) recompute();
  };

  const stopBlocks = usePaneBlocks.subscribe((state) => onBlocks(state.byPane));
  const stopTabs = useWorkspaceStore.subscribe((state, previous) => {
    if (state.tabs !== previous.tabs) recompute();
  });
  onBlocks(usePaneBlocks.getState().byPane);
  recompute(true);
  void homeDir()
    .then((home) => {
      if (stopped) return;
      useMailAgents.setState({ home: home.length > 1 ? home.replace(/\/+$/, "") : home });
      recompute(true);
    })
    .catch(() => {
      // No home folder: agents without a folder of their own get no outbox.
    });

  return () => {
    stopped = true;
    stopBlocks();
    stopTabs();
    clearTimeout(retryTimer);
    for (const unwatch of watchers.values()) void unwatch.then((stop) => stop());
    watchers.clear();
  };
}
