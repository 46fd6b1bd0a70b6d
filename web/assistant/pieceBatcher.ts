// Collects streamed text pieces and hands them on at most once per animation frame, so a
// reply of many thousand small pieces costs one state update per frame, not one per piece.

export interface PieceBatcher {
  push(piece: string): void;
  /** Hands on what is pending now (before a reply ends, so no piece is lost or late). */
  flush(): void;
  /** Drops what is pending and stops the frame callback. */
  cancel(): void;
}

/** The frame callback may not run while the view is hidden: a timer takes over then. */
const FALLBACK_MS = 100;

export function createPieceBatcher(apply: (text: string) => void): PieceBatcher {
  let pending: string[] = [];
  let frame: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const unschedule = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = null;
    timer = null;
  };
  const flush = () => {
    unschedule();
    if (pending.length === 0) return;
    const text = pending.join("");
    pending = [];
    apply(text);
  };

  return {
    push(piece) {
      pending.push(piece);
      if (frame !== null || timer !== null) return;
      frame = requestAnimationFrame(flush);
      timer = setTimeout(flush, FALLBACK_MS);
    },
    flush,
    cancel() {
      unschedule();
      pending = [];
    },
  };
}
