import { describe, expect, it } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import type { FileEntry } from "./fileSystem";
import { commitName, type NameFormKind } from "./treeActions";

const readme: FileEntry = { name: "readme.md", path: "/p/readme.md", isDir: false };
const src: FileEntry = { name: "src", path: "/p/src", isDir: true };

/** A disk holding `existing`; returns the commands that changed it. */
function installDisk(existing: string[]): string[][] {
  const changes: string[][] = [];
  installFakeBridge((cmd, args) => {
    if (cmd === "plugin:fs|exists") return existing.includes(String(args?.path));
    if (cmd === "plugin:fs|rename") changes.push([cmd, String(args?.oldPath), String(args?.newPath)]);
    else changes.push([cmd, String(args?.path)]);
    return null;
  });
  return changes;
}

describe("the context menu's name forms", () => {
  it.each<[NameFormKind, FileEntry, string, string[][]]>([
    ["rename", readme, "README.md", [["plugin:fs|rename", "/p/readme.md", "/p/README.md"]]],
    ["rename", readme, "readme.md", []],
    ["new-file", readme, " b.txt ", [["plugin:fs|write_text_file", "/p/b.txt"]]],
    ["new-file", src, "b.txt", [["plugin:fs|write_text_file", "/p/src/b.txt"]]],
    ["new-folder", src, "lib", [["plugin:fs|mkdir", "/p/src/lib"]]],
  ])("%s on %j with %j changes %j", async (kind, entry, name, changes) => {
    const done = installDisk(["/p/readme.md", "/p/src", "/p/a.txt"]);
    expect(await commitName(kind, entry, name)).toBe(true);
    expect(done).toEqual(changes);
  });

  it.each<[NameFormKind, string, string]>([
    ["new-file", "a.txt", "a.txt already exists"],
    ["rename", "a.txt", "a.txt already exists"],
    ["new-folder", "src", "src already exists"],
    ["rename", "../escape.md", '"../escape.md" is not a file name.'],
    ["new-file", "..", '".." is not a file name.'],
  ])("%s to %j is refused with %j and changes nothing", async (kind, name, message) => {
    const done = installDisk(["/p/readme.md", "/p/src", "/p/a.txt"]);
    await expect(commitName(kind, readme, name)).rejects.toThrow(message);
    expect(done).toEqual([]);
  });

  it("does nothing for a blank name", async () => {
    const done = installDisk([]);
    expect(await commitName("new-file", readme, "   ")).toBe(false);
    expect(done).toEqual([]);
  });
});
