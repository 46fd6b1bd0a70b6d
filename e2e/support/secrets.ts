// Where a secret may and may not end up: the desktop's Secret Service, and files.
import { spawnSync } from "node:child_process";
import { lstatSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

/** The session token the application keeps in the Secret Service, or null. */
export function secretToolLookup(): string | null {
  const run = spawnSync("secret-tool", ["lookup", "item", "session-token"], { encoding: "utf8", timeout: 20000 });
  return run.status === 0 ? run.stdout : null;
}

/** Every regular file under `dir` whose bytes contain `needle`. */
export function filesContaining(dir: string, needle: string): string[] {
  const found: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...filesContaining(path, needle));
    else if (entry.isFile() && lstatSync(path).size < 64 * 1024 * 1024 &&
      readFileSync(path).includes(needle)) found.push(path);
  }
  return found;
}
