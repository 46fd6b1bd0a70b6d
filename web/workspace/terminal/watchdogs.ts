// Watching a session for the failures a user would otherwise stare at: a shell that never
// prints anything (respawned, twice at most) and an output stream that ended while the
// process lives on.
import { streamDiedLine, wedgedLine } from "./terminalNotices";

const SILENT_WATCHDOG_MS = 10_000;
const MAX_RESPAWNS = 2;
const DEAD_STREAM_MS = 1500;

export interface WatchedSession {
  paneId: string;
  /** Respawns the pane has had already. */
  respawns: number;
  exited(): boolean;
  hasOutput(): boolean;
  /** The session was ended on purpose. */
  killed(): boolean;
  print(text: string): void;
  respawnPane(paneId: string): void;
  later(ms: number, run: () => void): void;
}

/** A shell silent for 10 s is respawned; after two respawns the pane says it is wedged. */
export function watchSilence(session: WatchedSession): void {
  session.later(SILENT_WATCHDOG_MS, () => {
    if (session.exited() || session.hasOutput()) return;
    if (session.respawns >= MAX_RESPAWNS) {
      session.print(wedgedLine());
      return;
    }
    console.warn(
      `[dead-pty] ${session.paneId}: zero bytes in ${SILENT_WATCHDOG_MS}ms - respawning ` +
        `(attempt ${session.respawns + 1})`,
    );
    session.respawnPane(session.paneId);
  });
}

/** The read loop ended: unless the exit follows soon, the stream died under a live process. */
export function readLoopEnded(session: WatchedSession): void {
  session.later(DEAD_STREAM_MS, () => {
    if (session.exited() || session.killed()) return;
    session.print(streamDiedLine());
  });
}
