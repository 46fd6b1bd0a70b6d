import { describe, expect, it } from "vitest";

import { installFakeBridge } from "./fakeBridge";
import {
  errorMessage,
  invoke,
  IpcError,
  listen,
  signalReady,
} from "./ipc";

describe("invoke", () => {
  it("hands the command and the very same argument object to the bridge", async () => {
    const fake = installFakeBridge();
    const args = { cwd: "/tmp/r", data: new Uint8Array([1, 2, 3]), nested: { a: [1] } };
    await invoke("run_git", args);
    expect(fake.invoke).toHaveBeenCalledTimes(1);
    const [cmd, sent] = fake.invoke.mock.calls[0]!;
    expect(cmd).toBe("run_git");
    expect(sent).toBe(args);
    expect(sent?.data).toBe(args.data);
  });

  it.each([
    ["bytes", new Uint8Array([0, 255, 7])],
    ["an object", { stdout: "x", code: 0 }],
    ["null", null],
  ])("resolves with %s exactly as the bridge delivered it", async (_, result) => {
    installFakeBridge(() => result);
    await expect(invoke("any")).resolves.toBe(result);
  });

  it("turns a native string rejection into an Error carrying that exact text", async () => {
    const text = "link_dir failed: File exists";
    installFakeBridge(() => Promise.reject(text));
    const error = await invoke("link_dir", { link: "a", target: "b" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).toBeInstanceOf(IpcError);
    expect((error as IpcError).message).toBe(text);
    expect((error as IpcError).command).toBe("link_dir");
  });

  it("rejects with a finished sentence when there is no bridge", async () => {
    const error = await invoke("plugin:app|version").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe("The TarselSpace native bridge is not available.");
  });
});

describe("listen", () => {
  it("delivers payloads until unlistened, and unlisten is safe to call twice", async () => {
    const fake = installFakeBridge();
    await signalReady();
    const seen: unknown[] = [];
    const unlisten = listen("tarsel://open-folder", (p) => seen.push(p));
    fake.emit("tarsel://open-folder", "/home/a");
    unlisten();
    unlisten();
    fake.emit("tarsel://open-folder", "/home/b");
    expect(seen).toEqual(["/home/a"]);
    expect(fake.unlistenCalls).toBe(1);
  });

  it("is a harmless no-op without a bridge, as is signalReady", async () => {
    const unlisten = listen("tarsel://open-folder", () => {});
    expect(() => {
      unlisten();
      unlisten();
    }).not.toThrow();
    await expect(signalReady()).resolves.toBeUndefined();
  });
});

describe("errorMessage", () => {
  it.each<[string, unknown, string]>([
    ["a native string", "git is not installed.", "git is not installed."],
    ["an Error", new Error("Disk full."), "Disk full."],
    ["an object with a message", { message: "Denied." }, "Denied."],
    ["a plain object", { code: 3 }, '{"code":3}'],
    ["undefined", undefined, "undefined"],
  ])("reads %s", (_, input, expected) => {
    expect(errorMessage(input)).toBe(expected);
  });
});
