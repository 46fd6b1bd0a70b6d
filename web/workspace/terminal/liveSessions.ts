// Every PTY session a mounted pane holds, so that leaving the page ends them all: the
// native side keeps a session until it is killed.

export interface KillableSession {
  kill(): unknown;
}

export class LiveSessions {
  private readonly live = new Set<KillableSession>();
  private hooked = false;

  add(session: KillableSession): () => void {
    this.hookUnload();
    this.live.add(session);
    return () => {
      this.live.delete(session);
    };
  }

  get count(): number {
    return this.live.size;
  }

  /** Kills every registered session, ignoring failures, and forgets them. */
  readonly killAll = (): void => {
    const sessions = [...this.live];
    this.live.clear();
    for (const session of sessions) {
      try {
        void Promise.resolve(session.kill()).catch(() => {});
      } catch {
        // The page is going away; nothing can be done about a session that refuses.
      }
    }
  };

  private hookUnload(): void {
    if (this.hooked || typeof window === "undefined") return;
    this.hooked = true;
    // pagehide covers navigations where beforeunload never fires; killing twice is harmless
    // because the set is emptied by the first.
    window.addEventListener("pagehide", this.killAll);
    window.addEventListener("beforeunload", this.killAll);
  }
}
