import { describe, expect, it } from "vitest";

import { installFakeBridge } from "./fakeBridge";
import {
  copyFile,
  exists,
  FS_WATCH_EVENT_PREFIX,
  mkdir,
  readDir,
  readFile,
  readTextFile,
  readTextFileLines,
  remove,
  rename,
  watch,
  writeFile,
  writeTextFile,
  type WatchEvent,
} from "./fs";
import { signalReady } from "./ipc";

const bytes = new Uint8Array([0, 1, 255]);

describe("fs commands", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["readDir", () => readDir("/h"), "read_dir", { path: "/h" }],
    ["readFile", () => readFile("/h/a"), "read_file", { path: "/h/a" }],
    ["readTextFile", () => readTextFile("/h/a"), "read_text_file", { path: "/h/a" }],
    ["readTextFileLines", () => readTextFileLines("/h/a"), "read_text_file_lines", { path: "/h/a" }],
    ["writeFile", () => writeFile("/h/a", bytes), "write_file", { path: "/h/a", data: bytes }],
    [
      "writeFile appending",
      () => writeFile("/h/a", bytes, { append: true, create: false }),
      "write_file",
      { path: "/h/a", data: bytes, options: { append: true, create: false } },
    ],
    ["writeTextFile", () => writeTextFile("/h/a", "t"), "write_text_file", { path: "/h/a", data: "t" }],
    ["exists", () => exists("/h/a"), "exists", { path: "/h/a" }],
    ["mkdir", () => mkdir("/h/d", { recursive: true }), "mkdir", { path: "/h/d", options: { recursive: true } }],
    ["remove", () => remove("/h/d"), "remove", { path: "/h/d" }],
    ["rename", () => rename("/h/a", "/h/b"), "rename", { oldPath: "/h/a", newPath: "/h/b" }],
    ["copyFile", () => copyFile("/h/.env", "/h/wt/.env"), "copy_file", { from: "/h/.env", to: "/h/wt/.env" }],
  ])("%s sends %s", async (_, call, cmd, args) => {
    const fake = installFakeBridge();
    await call();
    expect(fake.invoke.mock.calls).toEqual([[`plugin:fs|${cmd}`, args]]);
  });

  it("keeps the byte array itself, so the bridge can send it compactly", async () => {
    const fake = installFakeBridge();
    await writeFile("/h/a", bytes);
    expect(fake.invoke.mock.calls[0]![1]!.data).toBe(bytes);
  });

  it("rejects with the native sentence", async () => {
    const message = '"/h/.ssh/id_rsa" is a protected location';
    installFakeBridge(() => Promise.reject(message));
    await expect(readTextFile("/h/.ssh/id_rsa")).rejects.toThrow(message);
  });
});

describe("watch", () => {
  it("delivers each batch to the callback until unwatched, then stops the native watch once", async () => {
    const fake = installFakeBridge((cmd) => (cmd === "plugin:fs|watch" ? 7 : null));
    await signalReady();
    const seen: WatchEvent[] = [];
    const unwatch = await watch("/h/proj", (e) => seen.push(e), { recursive: true, delayMs: 20 });
    expect(fake.invoke.mock.calls[0]).toEqual([
      "plugin:fs|watch",
      { paths: ["/h/proj"], options: { recursive: true, delayMs: 20 } },
    ]);
    const event = `${FS_WATCH_EVENT_PREFIX}7`;
    expect(fake.listenerCount(event)).toBe(1);

    fake.emit(event, { paths: ["/h/proj/a", "/h/proj/b"] });
    fake.emit(event, { nonsense: true });
    await unwatch();
    await unwatch();
    fake.emit(event, { paths: ["/h/proj/late"] });

    expect(seen).toEqual([{ paths: ["/h/proj/a", "/h/proj/b"] }]);
    expect(fake.listenerCount(event)).toBe(0);
    expect(fake.invoke.mock.calls.slice(1)).toEqual([["plugin:fs|unwatch", { rid: 7 }]]);
  });
});
