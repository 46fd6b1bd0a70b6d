// Every PTY session a mounted pane holds, so that leaving the page ends them all: the
// native side keeps a session until it is killed.

export interface KillableSession {
  kill(): unknown;
}

const live = new Set<KillableSession>();
let hooked = false;

export function registerLiveSession(session: KillableSession): () => void {
  hookUnload();
  live.add(session);
  return () => {
    live.delete(session);
  };
}

export function liveSessionCount(): number {
  return live.size;
}

/** Kills every registered session, ignoring failures, and forgets them. */
export function killLiveSessions(): void {
  const sessions = [...live];
  live.clear();
  for (const session of sessions) {
    try {
      void Promise.resolve(session.kill()).catch(() => {});
    } catch {
      // The page is going away; nothing can be done about a session that refuses.
    }
  }
}

function hookUnload(): void {
  if (hooked || typeof window === "undefined") return;
  hooked = true;
  // pagehide covers navigations where beforeunload never fires; killing twice is harmless
  // because the set is emptied by the first.
  window.addEventListener("pagehide", killLiveSessions);
  window.addEventListener("beforeunload", killLiveSessions);
}
