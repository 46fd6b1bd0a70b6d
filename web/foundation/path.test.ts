import { expect, it } from "vitest";

import { installFakeBridge } from "./fakeBridge";
import {
  appDataDir,
  basename,
  dirname,
  extname,
  homeDir,
  isAbsolute,
  join,
  normalize,
  resolve,
  resolveDirectory,
  tempDir,
} from "./path";

it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
  ["resolveDirectory", () => resolveDirectory("download"), "resolve_directory", { directory: "download" }],
  ["homeDir", () => homeDir(), "resolve_directory", { directory: "home" }],
  ["appDataDir", () => appDataDir(), "resolve_directory", { directory: "appData" }],
  ["tempDir", () => tempDir(), "resolve_directory", { directory: "temp" }],
  ["join", () => join("/a", "b", "c.txt"), "join", { paths: ["/a", "b", "c.txt"] }],
  ["basename", () => basename("/a/b.txt"), "basename", { path: "/a/b.txt" }],
  ["basename with ext", () => basename("/a/b.txt", "txt"), "basename", { path: "/a/b.txt", ext: "txt" }],
  ["dirname", () => dirname("/a/b"), "dirname", { path: "/a/b" }],
  ["extname", () => extname("/a/b.txt"), "extname", { path: "/a/b.txt" }],
  ["normalize", () => normalize("/a/../b"), "normalize", { path: "/a/../b" }],
  ["resolve", () => resolve("a", "b"), "resolve", { paths: ["a", "b"] }],
  ["isAbsolute", () => isAbsolute("a"), "is_absolute", { path: "a" }],
])("%s sends %s", async (_, call, cmd, args) => {
  const fake = installFakeBridge(() => "/answer");
  await expect(call()).resolves.toBe("/answer");
  expect(fake.invoke.mock.calls).toEqual([[`plugin:path|${cmd}`, args]]);
});
