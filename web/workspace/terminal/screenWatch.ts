// Looks at what a pane's terminal shows, for questions and an agent back at its prompt. Cheap
// by construction: a look only follows output (or a new title), at most one per interval, and
// reads only the visible rows.
import { readScreen, type ScreenReading } from "../blocks/screenAttention";
import { screenLines, type ScreenSource } from "../blocks/screenText";

/** Four looks a second at most. */
export const SCREEN_LOOK_MS = 250;

export interface ScreenWatchOptions {
  screen: ScreenSource;
  /** The pane runs a known agent CLI. */
  agent: boolean;
  report(reading: ScreenReading): void;
  later(ms: number, run: () => void): void;
  /** Runs `run` once the terminal has drawn what it was given so far. */
  afterDrawn(run: () => void): void;
}

export class ScreenWatch {
  private title = "";
  private scheduled = false;

  constructor(private readonly options: ScreenWatchOptions) {}

  /** Output reached the terminal: look once the interval is over. */
  changed(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.options.later(SCREEN_LOOK_MS, () =>
      this.options.afterDrawn(() => {
        this.scheduled = false;
        this.look();
      }),
    );
  }

  titleChanged(title: string): void {
    this.title = title;
    this.changed();
  }

  private look(): void {
    const { screen, agent, report } = this.options;
    report(readScreen(screenLines(screen), this.title, agent));
  }
}
