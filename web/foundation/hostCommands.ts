// Application commands the native core provides for the host system.
import { invoke } from "./ipc";

/** What git said. A non-zero exit is a result, not a rejection. */
export interface GitRunResult {
  stdout: string;
  stderr: string;
  /** Exit status, or -1 when a signal ended git. */
  code: number;
  /** Exited normally with status 0. */
  success: boolean;
}

/** Runs `git <args...>` in `cwd`; `env` entries are set on top of the inherited environment. */
export function runGit(
  cwd: string,
  args: string[],
  env?: Record<string, string> | null,
): Promise<GitRunResult> {
  return invoke<GitRunResult>("run_git", { cwd, args, env: env ?? null });
}

/** Makes `link` a directory link pointing at `target`. */
export async function linkDir(link: string, target: string): Promise<void> {
  await invoke<null>("link_dir", { link, target });
}

/** Removes the directory link `link`, leaving its target alone. */
export async function unlinkDir(link: string): Promise<void> {
  await invoke<null>("unlink_dir", { link });
}

/** Runs the Windows task scheduler tool with `args`; resolves with its output. */
export function runSchtasks(args: string[]): Promise<string> {
  return invoke<string>("run_schtasks", { args });
}
