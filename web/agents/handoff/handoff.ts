// Handing a pane over to another agent CLI: save the brief, stop what runs there, and start
// the chosen CLI in the same slot and folder with one line pointing at the brief. Every
// failure comes before the pane is touched and leaves it as it was.
import type { LaunchCliOptions, WorktreeAttachment } from "../../workspace/records";
import { isSafeTypedLine, type SavedFile } from "../../workspace/terminal/workFolder";
import type { KnownAgentCli } from "../agentConfig";
import { briefFileName, handoffPrompt } from "./brief";

export const NOT_IN_FRONT =
  "This workspace is no longer in front. Nothing was changed - reopen the handoff from the pane you want to replace.";

/** What the running agent gets to notice the Escape before its pane goes. */
export const STOP_WAIT_MS = 1200;
const ESCAPE = "\x1b";

export interface HandoffPane {
  id: string;
  cwd?: string;
  worktree?: WorktreeAttachment;
}

export interface HandoffDeps {
  /** Whether the tab that holds the pane is the active tab. */
  inFront(): boolean;
  save(name: string, text: string, workFolder?: string): Promise<SavedFile>;
  /** Puts text on the clipboard; failures are of no concern here. */
  copy(text: string): void;
  inject(paneId: string, text: string): void;
  wait(ms: number): Promise<void>;
  /** Places the new agent's pane; runs after the wait, whichever tab is in front by then. */
  launch(options: LaunchCliOptions): void;
  now(): number;
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/**
 * Hands `pane` over to `target` with `brief`. Throws a sentence for the user when nothing
 * was changed; once the old agent has been told to stop, the new one always starts.
 */
export async function handOff(
  deps: HandoffDeps,
  pane: HandoffPane,
  target: KnownAgentCli,
  brief: string,
): Promise<void> {
  if (!deps.inFront()) throw new Error(NOT_IN_FRONT);
  let saved: SavedFile;
  try {
    saved = await deps.save(briefFileName(pane.cwd, deps.now()), brief, pane.cwd);
  } catch (err) {
    throw new Error(
      `The brief could not be saved (${messageOf(err)}). Nothing was changed - copy the brief and paste it into an agent yourself.`,
    );
  }
  const prompt = handoffPrompt(saved.path);
  if (!isSafeTypedLine(prompt)) {
    throw new Error(
      `The brief was saved to ${saved.path}, but the prompt could not be built safely. Open it in an agent yourself.`,
    );
  }
  deps.copy(brief);
  deps.inject(pane.id, ESCAPE);
  await deps.wait(STOP_WAIT_MS);
  const options: LaunchCliOptions = {
    cliCommand: target.command,
    label: target.label,
    oneShot: false,
    initialPrompt: prompt,
    replacePaneId: pane.id,
  };
  if (pane.cwd !== undefined) options.cwd = pane.cwd;
  if (pane.worktree !== undefined) options.worktree = pane.worktree;
  deps.launch(options);
}
