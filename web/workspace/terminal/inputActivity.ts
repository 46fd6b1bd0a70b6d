// When the user last typed into a pane. While they type, the panes they are not typing into
// keep their floods down, so the echo of each key is not queued behind other panes' output.
export const TYPING_WINDOW_MS = 2000;

export class InputActivity {
  private last = Number.NEGATIVE_INFINITY;

  constructor(private readonly now: () => number = () => performance.now()) {}

  noteInput(): void {
    this.last = this.now();
  }

  typing(): boolean {
    return this.now() - this.last < TYPING_WINDOW_MS;
  }
}
