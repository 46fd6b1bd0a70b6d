// A real tarsel-platform for a test: its own data folder, one account, listening on a free
// loopback port.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { ROOT, tempDir, waitFor } from "./app.ts";

export const PLATFORM_BINARY = process.env.TARSEL_PLATFORM_BINARY ?? join(ROOT, "build", "platform", "tarsel-platform");

export interface RunningPlatform {
  /** "http://127.0.0.1:<port>" */
  origin: string;
  data: string;
  email: string;
  password: string;
  /** A new API key of the account. */
  createKey(): string;
  stop(): void;
}

export async function startPlatform(email = "ada@example.test", password = "correct horse battery"):
  Promise<RunningPlatform> {
  const data = join(tempDir("tarsel-e2e-platform-"), "data");
  execFileSync(PLATFORM_BINARY, ["user", "add", "--data", data, "--email", email, "--credits", "42"],
    { input: `${password}\n`, encoding: "utf8" });
  const child: ChildProcess = spawn(PLATFORM_BINARY, ["serve", "--data", data, "--listen", "127.0.0.1:0", "--quiet"],
    { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout?.on("data", (d: Buffer) => { output += d.toString(); });
  child.stderr?.on("data", (d: Buffer) => { output += d.toString(); });
  const origin = await waitFor("the platform service to listen", () =>
    /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output)?.[1])
    .catch((e: unknown) => { child.kill(); throw new Error(`${String(e)}\n${output}`); });
  return {
    origin,
    data,
    email,
    password,
    createKey: () =>
      execFileSync(PLATFORM_BINARY, ["key", "create", "--data", data, "--email", email], { encoding: "utf8" }).trim(),
    stop: () => { child.kill("SIGTERM"); },
  };
}
