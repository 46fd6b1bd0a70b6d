// Flow control towards the terminal component: output is written as it comes, with a write
// callback asked for every ~128 KiB; reading pauses while more than 8 of them are outstanding
// and resumes at 2, so a flood cannot queue more than the terminal can draw.
import type { PtyChunk } from "./ptyClient";

const CALLBACK_BYTES = 128 * 1024;
const HIGH_CALLBACKS = 8;
const LOW_CALLBACKS = 2;

export interface PacedTerminal {
  write(data: string | Uint8Array, callback?: () => void): void;
}

export interface PacedReader {
  pauseReading(): void;
  resumeReading(): void;
}

export class OutputPacer {
  private unacknowledged = 0;
  private pendingCallbacks = 0;
  private readPaused = false;

  constructor(
    private readonly terminal: PacedTerminal,
    private readonly reader: PacedReader,
  ) {}

  /** Writes to the terminal, asking for an acknowledgement now and then to pace the reads. */
  show(data: PtyChunk): void {
    this.unacknowledged += data.length;
    if (this.unacknowledged < CALLBACK_BYTES) {
      this.terminal.write(data);
      return;
    }
    this.unacknowledged = 0;
    this.pendingCallbacks += 1;
    if (this.pendingCallbacks > HIGH_CALLBACKS && !this.readPaused) {
      this.readPaused = true;
      this.reader.pauseReading();
    }
    this.terminal.write(data, this.written);
  }

  private readonly written = (): void => {
    this.pendingCallbacks = Math.max(0, this.pendingCallbacks - 1);
    if (this.readPaused && this.pendingCallbacks <= LOW_CALLBACKS) {
      this.readPaused = false;
      this.reader.resumeReading();
    }
  };
}
