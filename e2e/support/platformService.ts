// A real tarsel-platform on a free loopback port with a data folder of its own, driven
// through its command line.
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";

import { ROOT, tempDir, waitFor } from "./app.ts";

export const PLATFORM_BINARY =
  process.env.TARSEL_PLATFORM_BINARY ?? join(ROOT, "build", "platform", "tarsel-platform");

export interface PlatformService {
  origin: string;
  /** The service's data folder (its updates/ and downloads/ folders are served). */
  data: string;
  /** Creates an account with `credits` and returns an API key for it. */
  createUserWithKey(email: string, credits: number): string;
  setCredits(email: string, credits: number): void;
  /** Revokes every live key of the account, so the next request with one gets a 401. */
  revokeKeys(email: string): void;
  stop(): void;
}

export interface PlatformOptions {
  /** Upstream name → base address, as `serve --upstream NAME=URL`. */
  upstreams?: Record<string, string>;
  /** Upstream name → the server's own key for it (TARSEL_HOUSE_KEY_<NAME>). */
  houseKeys?: Record<string, string>;
  /** More `serve` arguments. */
  args?: string[];
  /** More environment for the service. */
  env?: Record<string, string>;
}

export async function startPlatformService(options: PlatformOptions = {}): Promise<PlatformService> {
  const data = tempDir("tarsel-platform-");
  const upstreams = Object.entries(options.upstreams ?? {}).flatMap(([name, url]) => ["--upstream", `${name}=${url}`]);
  const houseKeys = Object.fromEntries(
    Object.entries(options.houseKeys ?? {}).map(([name, key]) => [`TARSEL_HOUSE_KEY_${name.toUpperCase()}`, key]),
  );
  const cli = (args: string[], input = "") =>
    execFileSync(PLATFORM_BINARY, [...args, "--data", data], { encoding: "utf8", input }).trim();
  // Port 0: the service picks a free one and names it in its first line.
  const serve = ["serve", "--data", data, "--listen", "127.0.0.1:0", "--quiet", ...upstreams, ...(options.args ?? [])];
  const child = spawn(PLATFORM_BINARY, serve, {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, ...houseKeys, ...options.env },
  });
  let output = "";
  child.stdout.on("data", (d: Buffer) => (output += d.toString()));
  child.stderr.on("data", (d: Buffer) => (output += d.toString()));
  let origin = "";
  try {
    await waitFor("the platform service to listen", () => {
      if (child.exitCode !== null) throw new Error(`tarsel-platform exited:\n${output}`);
      origin = /listening on (http:\/\/\S+)/.exec(output)?.[1] ?? "";
      return origin !== "";
    });
  } catch (error) {
    child.kill("SIGTERM");
    throw error;
  }
  return {
    origin,
    data,
    createUserWithKey(email, credits) {
      cli(["user", "add", "--email", email, "--credits", String(credits)], "a long passphrase\n");
      return cli(["key", "create", "--email", email]);
    },
    setCredits(email, credits) {
      cli(["user", "credits", "--email", email, "--set", String(credits)]);
    },
    revokeKeys(email) {
      for (const line of cli(["key", "list", "--email", email]).split("\n")) {
        const [id, , , , , revoked] = line.split("\t");
        if (id && revoked !== "revoked") cli(["key", "revoke", "--id", id]);
      }
    },
    stop() {
      child.kill("SIGTERM");
    },
  };
}
