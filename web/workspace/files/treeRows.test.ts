import { describe, expect, it } from "vitest";

import type { FileEntry } from "./fileSystem";
import { treeKeyAction, visibleRows } from "./treeRows";

const dir = (path: string): FileEntry => ({ name: path.split("/").pop() ?? path, path, isDir: true });
const file = (path: string): FileEntry => ({ ...dir(path), isDir: false });

const root = dir("/p");
const listings = new Map<string, FileEntry[]>([
  ["/p", [dir("/p/src"), dir("/p/docs"), file("/p/a.txt")]],
  ["/p/src", [file("/p/src/main.ts")]],
  ["/p/docs", [file("/p/docs/x.md")]],
]);

describe("the tree's rows", () => {
  it("shows the listings of expanded folders only, indented by depth", () => {
    const rows = visibleRows(root, listings, new Set(["/p", "/p/src"]));
    expect(rows.map((row) => [row.entry.path, row.level, row.parent])).toEqual([
      ["/p", 0, null],
      ["/p/src", 1, "/p"],
      ["/p/src/main.ts", 2, "/p/src"],
      ["/p/docs", 1, "/p"],
      ["/p/a.txt", 1, "/p"],
    ]);
  });

  const expanded = new Set(["/p", "/p/src"]);
  const rows = visibleRows(root, listings, expanded);

  it.each([
    ["ArrowDown", null, { kind: "select", path: "/p" }],
    ["ArrowDown", "/p/src", { kind: "select", path: "/p/src/main.ts" }],
    ["ArrowDown", "/p/a.txt", { kind: "select", path: "/p/a.txt" }],
    ["ArrowUp", "/p", { kind: "select", path: "/p" }],
    ["Home", "/p/docs", { kind: "select", path: "/p" }],
    ["End", "/p", { kind: "select", path: "/p/a.txt" }],
    ["ArrowRight", "/p/docs", { kind: "expand", path: "/p/docs" }],
    ["ArrowRight", "/p/src", { kind: "select", path: "/p/src/main.ts" }],
    ["ArrowRight", "/p/a.txt", null],
    ["ArrowLeft", "/p/src", { kind: "collapse", path: "/p/src" }],
    ["ArrowLeft", "/p/src/main.ts", { kind: "select", path: "/p/src" }],
    ["ArrowLeft", "/p/docs", { kind: "select", path: "/p" }],
    ["Enter", "/p/a.txt", { kind: "activate", path: "/p/a.txt" }],
    ["x", "/p", null],
  ])("%s on %j does %j", (key, selected, action) => {
    expect(treeKeyAction(key, rows, selected, expanded)).toEqual(action);
  });
});
