// The updater plugin: asks the platform service for a newer signed build, downloads it with
// progress, and installs it. The native side verifies every package's signature before it
// installs anything.
import { invoke, listen } from "../foundation/ipc";

export const DOWNLOAD_PROGRESS_EVENT = "updater://download-progress";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: null };

interface CheckReply {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

export class Update {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | null;
  readonly body: string | null;

  constructor(reply: CheckReply) {
    this.rid = reply.rid;
    this.version = reply.version;
    this.currentVersion = reply.currentVersion;
    this.date = reply.date;
    this.body = reply.body;
  }

  /** Downloads the package (its signature checked) and installs it. */
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const stop = onEvent ? this.follow(onEvent) : () => {};
    try {
      await invoke<null>("plugin:updater|download_and_install", { rid: this.rid });
    } finally {
      stop();
    }
  }

  private follow(onEvent: (event: DownloadEvent) => void): () => void {
    return listen<{ rid: number } & DownloadEvent>(DOWNLOAD_PROGRESS_EVENT, (payload) => {
      if (payload.rid === this.rid) onEvent({ event: payload.event, data: payload.data } as DownloadEvent);
    });
  }
}

/** The newer version on offer, or null. Rejects when this build cannot update itself. */
export async function checkForUpdate(): Promise<Update | null> {
  const reply = await invoke<CheckReply | null>("plugin:updater|check", {});
  return reply === null ? null : new Update(reply);
}

/** Download progress as a fraction from 0 to 1, or null while the size is unknown. */
export function progressTracker(onChange: (fraction: number | null) => void): (event: DownloadEvent) => void {
  let total: number | null = null;
  let received = 0;
  return (event) => {
    if (event.event === "Started") {
      total = event.data.contentLength;
      received = 0;
    } else if (event.event === "Progress") {
      received += event.data.chunkLength;
    } else {
      onChange(1);
      return;
    }
    onChange(total && total > 0 ? Math.min(received / total, 1) : null);
  };
}
