// Facts about the machine that the settings need before they load.
import { errorMessage, invoke } from "./ipc";
import { homeDir } from "./path";
import type { ShellPlatform } from "./settings";

let facts: ShellPlatform = { platform: globalThis.navigator?.platform ?? "", available: [] };

/** Asks the native side which login shells exist. Call once before the stores load. */
export async function loadShellPlatform(): Promise<ShellPlatform> {
  try {
    const shells = await invoke("available_shells");
    if (Array.isArray(shells)) {
      facts = { ...facts, available: shells.filter((s): s is string => typeof s === "string") };
    }
  } catch {
    // Without the bridge (tests, a plain browser) every POSIX shell is offered.
  }
  return facts;
}

export function shellPlatform(): ShellPlatform {
  return facts;
}

/** Test seam. */
export function setShellPlatformForTests(next: ShellPlatform): void {
  facts = next;
}

let home: string | undefined;

/**
 * Asks the native side for the user's home folder, where a terminal without a folder of
 * its own starts (a shell would otherwise inherit the application's working folder).
 * Call once before the first pane mounts.
 */
export async function loadHomeFolder(): Promise<void> {
  try {
    const dir = await homeDir();
    if (typeof dir === "string" && dir !== "") home = dir;
  } catch (err) {
    console.warn(`[start] the home folder is unknown: ${errorMessage(err)}`);
  }
}

/** The user's home folder, or undefined when it could not be found. */
export function homeFolder(): string | undefined {
  return home;
}

/** Test seam. */
export function setHomeFolderForTests(dir: string | undefined): void {
  home = dir;
}
