// Shell integration for shells started without it: its line is typed into the fresh shell,
// at 300 ms and again on the 6th and 15th 300 ms tick, at most three times, until the shell's
// first mark arrives or an agent launch takes the pane over. PowerShell gets a script file
// in the temporary folder (typed inline where that folder is not writable).
import { remove, writeTextFile } from "../../foundation/fs";
import { tempDir } from "../../foundation/path";
import { powershellScriptPath, type ShellLaunch, shellLaunch } from "./shells";

const FIRST_INJECTION_MS = 300;
const INJECTION_TICK_MS = 300;
const INJECTION_TICKS = new Set([6, 15]);
const INJECTION_LAST_TICK = 20;
const MAX_INJECTIONS = 3;

export interface IntegrationInjectionOptions {
  paneId: string;
  /** The `shell` setting. */
  shell: string;
  launch: ShellLaunch;
  /** Types a line into the shell. */
  type(line: string): void;
  /** The shell can no longer take the line (it exited, the pane is gone). */
  closed(): boolean;
  /** The line is no longer wanted (marks arrived, an agent launch took the pane over). */
  superseded(): boolean;
  later(ms: number, run: () => void): void;
  tempDir?: () => Promise<string>;
  writeScript?: (path: string, text: string) => Promise<void>;
  removeScript?: (path: string) => Promise<void>;
}

export class IntegrationInjection {
  private text: string | null = null;
  private injections = 0;
  private ticks = 0;
  private interval: ReturnType<typeof setInterval> | null = null;
  private scriptPath: string | null = null;
  private disposed = false;

  constructor(private readonly options: IntegrationInjectionOptions) {
    this.prepare();
    options.later(FIRST_INJECTION_MS, () => this.inject());
    this.interval = setInterval(() => this.tick(), INJECTION_TICK_MS);
  }

  dispose(): void {
    this.disposed = true;
    if (this.interval !== null) clearInterval(this.interval);
    this.interval = null;
    this.removeScriptFile();
  }

  private prepare(): void {
    const { launch, shell, paneId } = this.options;
    if (launch.integration !== "powershell") {
      this.text = launch.injectLine;
      return;
    }
    const getTemp = this.options.tempDir ?? tempDir;
    const write = this.options.writeScript ?? ((path, text) => writeTextFile(path, text));
    void (async () => {
      let path: string;
      try {
        path = powershellScriptPath(await getTemp(), paneId);
        await write(path, launch.script ?? "");
      } catch {
        // The folder is not writable here: the script is typed inline instead.
        this.text = shellLaunch(shell).injectLine;
        return;
      }
      this.scriptPath = path;
      if (this.disposed) this.removeScriptFile();
      else this.text = shellLaunch(shell, { powershellScriptPath: path }).injectLine;
    })();
  }

  private tick(): void {
    this.ticks += 1;
    if (INJECTION_TICKS.has(this.ticks)) this.inject();
    const done =
      this.options.superseded() ||
      this.injections >= MAX_INJECTIONS ||
      this.ticks >= INJECTION_LAST_TICK;
    if (done && this.interval !== null) {
      clearInterval(this.interval);
      this.interval = null;
    }
  }

  private inject(): void {
    const text = this.text;
    if (
      this.disposed ||
      this.options.closed() ||
      text === null ||
      this.options.superseded() ||
      this.injections >= MAX_INJECTIONS
    ) {
      return;
    }
    this.injections += 1;
    this.options.type(`${text}\r`);
  }

  private removeScriptFile(): void {
    const path = this.scriptPath;
    if (path === null) return;
    this.scriptPath = null;
    const removeFile = this.options.removeScript ?? ((p) => remove(p));
    removeFile(path).catch(() => {});
  }
}
