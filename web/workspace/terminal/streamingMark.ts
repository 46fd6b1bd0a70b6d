// While any pane streams output the page's decorations hold still: every animation,
// transition, shadow and filter repaint is paid again for each drawn frame of a terminal,
// and without a GPU that costs a third of the throughput. The mark is the document
// element's `data-streaming` attribute, set once output arrives at flood rate and removed
// a moment after it stops, so a prompt or an echo never touches it.

/** Output within one window that counts as streaming. */
const STREAM_BYTES = 64 * 1024;
const WINDOW_MS = 250;
/** How long the mark stays after the last flood window. */
const HOLD_MS = 1000;

export interface StreamingMarkOptions {
  root?: { dataset: DOMStringMap } | null;
  now?: () => number;
}

export class StreamingMark {
  private readonly root: { dataset: DOMStringMap } | null;
  private readonly now: () => number;
  private windowStart = 0;
  private windowBytes = 0;
  private clearTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(options: StreamingMarkOptions = {}) {
    this.root =
      options.root !== undefined
        ? options.root
        : typeof document === "undefined"
          ? null
          : document.documentElement;
    this.now = options.now ?? (() => performance.now());
  }

  get streaming(): boolean {
    return this.clearTimer !== null;
  }

  /** Counts output shown by any pane. */
  output(bytes: number): void {
    const now = this.now();
    if (now - this.windowStart > WINDOW_MS) {
      this.windowStart = now;
      this.windowBytes = 0;
    }
    this.windowBytes += bytes;
    if (this.windowBytes < STREAM_BYTES) return;
    if (this.clearTimer !== null) clearTimeout(this.clearTimer);
    else if (this.root) this.root.dataset.streaming = "";
    this.clearTimer = setTimeout(() => {
      this.clearTimer = null;
      if (this.root) delete this.root.dataset.streaming;
    }, HOLD_MS);
  }
}
