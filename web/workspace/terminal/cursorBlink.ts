// The terminal's cursor blinks for a while after the last key, click or focus, then stays
// on, as a desktop's text carets do (GTK stops after 10 s): a blinking cursor repaints the
// page twice a second for as long as it blinks, most of what an idle window would cost.
export const CURSOR_BLINK_TIMEOUT_MS = 10_000;

export class CursorBlinkTimeout {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private blinking = false;

  constructor(private readonly setBlink: (on: boolean) => void) {}

  /** The user did something in the terminal: blink again, for another timeout. */
  poke(): void {
    if (!this.blinking) {
      this.blinking = true;
      this.setBlink(true);
    }
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.blinking = false;
      this.setBlink(false);
    }, CURSOR_BLINK_TIMEOUT_MS);
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
