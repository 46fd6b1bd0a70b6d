// Facts about the machine that the settings need before they load.
import { invoke } from "./ipc";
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
