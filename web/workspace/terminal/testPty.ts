// Test helper: a native PTY side over the fake bridge whose replies the test hands out one
// by one, so the order and overlap of calls can be checked.
import { vi } from "vitest";

import { type FakeBridge, installFakeBridge } from "../../foundation/fakeBridge";
import type { IpcArgs } from "../../foundation/ipc";

interface Pending {
  cmd: string;
  args: IpcArgs | undefined;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export interface FakePty {
  bridge: FakeBridge;
  /** Every PTY call in the order made, as "command" or "command data". */
  calls(): string[];
  /** Calls of one command still waiting for their reply. */
  waiting(cmd: string): Pending[];
  /** Answers the oldest waiting call of `cmd`. */
  answer(cmd: string, value: unknown): Promise<void>;
  fail(cmd: string, reason: unknown): Promise<void>;
}

const SHORT = "plugin:pty|";

/** Lets queued promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

/**
 * `auto` commands answer at once with the given value; the rest wait for `answer`/`fail`.
 * Commands outside the PTY plugin answer null.
 */
export function installFakePty(auto: Record<string, unknown> = {}): FakePty {
  const pending: Pending[] = [];
  const bridge = installFakeBridge((cmd, args) => {
    if (!cmd.startsWith(SHORT)) return null;
    const name = cmd.slice(SHORT.length);
    if (name in auto) return auto[name];
    return new Promise((resolve, reject) => pending.push({ cmd: name, args, resolve, reject }));
  });
  const take = (cmd: string): Pending => {
    const index = pending.findIndex((p) => p.cmd === cmd);
    if (index < 0) throw new Error(`no ${cmd} call is waiting`);
    return pending.splice(index, 1)[0]!;
  };
  return {
    bridge,
    calls: () =>
      bridge.invoke.mock.calls
        .filter(([cmd]) => cmd.startsWith(SHORT))
        .map(([cmd, args]) => {
          const name = cmd.slice(SHORT.length);
          if (name === "write") return `write ${String(args?.data)}`;
          if (name === "resize") return `resize ${String(args?.cols)}x${String(args?.rows)}`;
          return name;
        }),
    waiting: (cmd) => pending.filter((p) => p.cmd === cmd),
    async answer(cmd, value) {
      take(cmd).resolve(value);
      await settle();
    },
    async fail(cmd, reason) {
      take(cmd).reject(reason);
      await settle();
    },
  };
}

export const bytes = (text: string): Uint8Array => new TextEncoder().encode(text);

export const quietConsole = () => vi.spyOn(console, "error").mockImplementation(() => {});
