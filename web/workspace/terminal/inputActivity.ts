// When the user last typed into a pane. While they type, the panes they are not typing into
// keep their floods down, so the echo of each key is not queued behind other panes' output;
// right after a key they hold still altogether until the echo has been drawn.
export const TYPING_WINDOW_MS = 2000;
/** The longest other panes wait for a key's echo: a key may have none. */
export const ECHO_WAIT_MS = 100;

export interface TypingSignals {
  typing(): boolean;
  /** A key was typed and the focused pane has not drawn anything since. */
  awaitingEcho?(): boolean;
  /** The focused pane wrote output: once it is drawn, the others may draw again. */
  noteEcho?(): void;
}

/** The frame callback, or a timer where there are no frames (tests, a page without a view). */
function nextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => run());
  else setTimeout(run, 16);
}

export class InputActivity implements TypingSignals {
  private last = Number.NEGATIVE_INFINITY;
  private echoed = true;

  constructor(
    private readonly now: () => number = () => performance.now(),
    private readonly afterFrame: (run: () => void) => void = nextFrame,
  ) {}

  noteInput(): void {
    this.last = this.now();
    this.echoed = false;
  }

  typing(): boolean {
    return this.now() - this.last < TYPING_WINDOW_MS;
  }

  awaitingEcho(): boolean {
    return !this.echoed && this.now() - this.last < ECHO_WAIT_MS;
  }

  noteEcho(): void {
    if (this.echoed) return;
    const key = this.last;
    // The terminal draws on the next frame; a key typed meanwhile waits for its own echo.
    this.afterFrame(() => {
      if (this.last === key) this.echoed = true;
    });
  }
}
