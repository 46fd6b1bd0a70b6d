// The timers and animation frames one mount starts; disposing cancels every one still
// pending, so nothing of an unmounted pane runs later.

export type RequestFrame = (callback: () => void) => unknown;
export type CancelFrame = (handle: unknown) => void;

/** The page's animation frames, or a 16 ms timer where there are none (tests, workers). */
export function defaultFrames(): { request: RequestFrame; cancel: CancelFrame } {
  const raf = globalThis.requestAnimationFrame;
  if (typeof raf === "function") {
    return {
      request: (callback) => raf(() => callback()),
      cancel: (handle) => globalThis.cancelAnimationFrame(handle as number),
    };
  }
  return {
    request: (callback) => setTimeout(callback, 16),
    cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

export class SessionTimers {
  readonly requestFrame: RequestFrame;
  readonly cancelFrame: CancelFrame;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private readonly frames = new Set<unknown>();
  private disposed = false;

  constructor(requestFrame?: RequestFrame, cancelFrame?: CancelFrame) {
    const fallback = defaultFrames();
    this.requestFrame = requestFrame ?? fallback.request;
    this.cancelFrame = cancelFrame ?? fallback.cancel;
  }

  /** Runs `run` after `ms` unless disposed first. */
  later(ms: number, run: () => void): void {
    if (this.disposed) return;
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.disposed) run();
    }, ms);
    this.timers.add(timer);
  }

  /** Runs `run` at the next frame unless disposed first. */
  nextFrame(run: () => void): void {
    if (this.disposed) return;
    const frame = this.requestFrame(() => {
      this.frames.delete(frame);
      if (!this.disposed) run();
    });
    this.frames.add(frame);
  }

  dispose(): void {
    this.disposed = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    for (const frame of this.frames) this.cancelFrame(frame);
    this.frames.clear();
  }
}
