import { describe, expect, it } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import { baseName, extName, joinPath, languageForPath, pathExists, readDir, walkFiles } from "./fileSystem";

describe("paths", () => {
  it.each([
    ["", "a.txt", "a.txt"],
    ["/home/u/p", "a.txt", "/home/u/p/a.txt"],
    ["/home/u/p//", "a.txt", "/home/u/p/a.txt"],
    ["C:\\work", "a.txt", "C:\\work\\a.txt"],
    ["C:\\work/x", "a.txt", "C:\\work/x/a.txt"],
  ])("joinPath(%j, %j) is %j", (base, name, joined) => {
    expect(joinPath(base, name)).toBe(joined);
  });

  it.each([
    ["/home/u/p/a.TXT", "a.TXT", "txt"],
    ["/home/u/p/", "p", ""],
    ["C:\\work\\Makefile", "Makefile", ""],
    ["/home/u/.bashrc", ".bashrc", "bashrc"],
    ["/", "/", ""],
  ])("%j has base name %j and extension %j", (path, base, ext) => {
    expect(baseName(path)).toBe(base);
    expect(extName(path)).toBe(ext);
  });

  it.each([
    ["/p/Dockerfile", "dockerfile"],
    ["/p/notes.toml", "ini"],
    ["/p/App.TSX", "typescript"],
    ["/p/x.markdown", "markdown"],
    ["/p/LICENSE", "plaintext"],
    ["/p/a.unknown", "plaintext"],
  ])("%j is edited as %j", (path, language) => {
    expect(languageForPath(path)).toBe(language);
  });
});

describe("plugin calls", () => {
  it("lists folders first, then names in order, and drops nameless entries", async () => {
    installFakeBridge(() => [
      { name: "b.txt", isDirectory: false, isFile: true, isSymlink: false },
      { name: "src", isDirectory: true, isFile: false, isSymlink: false },
      { name: "", isDirectory: false, isFile: true, isSymlink: false },
      { name: "a.txt", isDirectory: false, isFile: true, isSymlink: false },
      { name: "broken-link", isDirectory: false, isFile: false, isSymlink: true },
    ]);
    expect(await readDir("/p")).toEqual([
      { name: "broken-link", path: "/p/broken-link", isDir: true },
      { name: "src", path: "/p/src", isDir: true },
      { name: "a.txt", path: "/p/a.txt", isDir: false },
      { name: "b.txt", path: "/p/b.txt", isDir: false },
    ]);
  });

  it("says a path does not exist when the check itself fails", async () => {
    installFakeBridge(() => Promise.reject("the path is outside the allowed folders"));
    expect(await pathExists("/etc/shadow")).toBe(false);
  });
});

/** A fake folder tree: paths ending in "/" are folders; "!" folders cannot be read. */
function installTree(paths: string[]): void {
  installFakeBridge((cmd, args) => {
    if (cmd !== "plugin:fs|read_dir") return null;
    const dir = `${String(args?.path)}/`;
    if (dir.includes("!")) return Promise.reject("permission denied");
    const names = new Map<string, boolean>();
    for (const p of paths) {
      if (!p.startsWith(dir) || p === dir) continue;
      const [name = "", ...rest] = p.slice(dir.length).split("/");
      names.set(name, (names.get(name) ?? false) || rest.length > 0);
    }
    return [...names].map(([name, isDir]) => ({ name, isDirectory: isDir, isFile: !isDir, isSymlink: false }));
  });
}

describe("walkFiles", () => {
  it("walks depth first in listing order, skipping heavy and unreadable folders", async () => {
    installTree([
      "/p/b.txt",
      "/p/a/z.ts",
      "/p/a/deep/x.ts",
      "/p/node_modules/m.js",
      "/p/.venv/lib.py",
      "/p/src/dist",
      "/p/src/.git/HEAD",
      "/p/src/main.ts",
      "/p/locked!/secret.txt",
      "/p/.env",
    ]);
    expect(await walkFiles("/p")).toEqual([
      "/p/a/deep/x.ts",
      "/p/a/z.ts",
      "/p/src/main.ts",
      "/p/.env",
      "/p/b.txt",
    ]);
  });

  it("stops at the file limit and the depth limit", async () => {
    installTree(["/p/1/2/3/deep.txt", "/p/1/2/mid.txt", "/p/1/top.txt", "/p/a.txt", "/p/b.txt"]);
    expect(await walkFiles("/p", { maxDepth: 2 })).toEqual(["/p/1/2/mid.txt", "/p/1/top.txt", "/p/a.txt", "/p/b.txt"]);
    expect(await walkFiles("/p", { maxFiles: 3 })).toEqual(["/p/1/2/3/deep.txt", "/p/1/2/mid.txt", "/p/1/top.txt"]);
  });
});
