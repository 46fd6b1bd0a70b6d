// A real tarsel-platform on a free loopback port with a data folder of its own, driven
// through its command line. Everything this test support knows about that command line
// is in this file.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";

import { freePort, ROOT, tempDir, waitFor } from "./app.ts";

export const PLATFORM_BINARY =
  process.env.TARSEL_PLATFORM_BINARY ?? join(ROOT, "build", "platform", "tarsel-platform");

export interface PlatformService {
  origin: string;
  /** Creates an account with `credits` and returns an API key for it. */
  createUserWithKey(email: string, credits: number): string;
  /** Revokes every key of the account, so the next request with one gets a 401. */
  revokeKeys(email: string): void;
  stop(): void;
}

export function platformServiceBuilt(): boolean {
  return existsSync(PLATFORM_BINARY);
}

export async function startPlatformService(): Promise<PlatformService> {
  const data = tempDir("tarsel-platform-");
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const output: string[] = [];
  const child: ChildProcess = spawn(
    PLATFORM_BINARY,
    ["serve", "--listen", `127.0.0.1:${port}`, "--data", data, "--public-origin", origin],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  child.stdout?.on("data", (d: Buffer) => output.push(d.toString()));
  child.stderr?.on("data", (d: Buffer) => output.push(d.toString()));
  const cli = (...args: string[]) =>
    execFileSync(PLATFORM_BINARY, [...args, "--data", data], { encoding: "utf8" }).trim();
  try {
    await waitFor("the platform service to answer", async () => {
      if (child.exitCode !== null) throw new Error(`tarsel-platform exited:\n${output.join("")}`);
      return fetch(`${origin}/api/projects`).then(() => true, () => false);
    });
  } catch (error) {
    child.kill("SIGTERM");
    throw error;
  }
  return {
    origin,
    createUserWithKey(email, credits) {
      cli("user", "add", email, "--credits", String(credits));
      return cli("key", "create", email).split("\n").pop() ?? "";
    },
    revokeKeys(email) {
      cli("key", "revoke", email, "--all");
    },
    stop() {
      child.kill("SIGTERM");
    },
  };
}
