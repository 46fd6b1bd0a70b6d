import { describe, expect, it, vi } from "vitest";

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

describe("walkFiles", () => {
  it("asks the core for one bounded walk that skips heavy folders, and counts a failure as empty", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installFakeBridge((cmd, args) =>
      args?.path === "/locked" ? Promise.reject("permission denied") : cmd === "plugin:fs|walk_files" ? ["/p/a.ts", 7] : null,
    );
    expect(await walkFiles("/p", { maxDepth: 2 })).toEqual(["/p/a.ts"]);
    const [, args] = bridge.invoke.mock.calls[0]!;
    expect(args).toMatchObject({ path: "/p", maxFiles: 5000, maxDepth: 2 });
    expect(args?.hidden).toContain("node_modules");
    expect(args?.skipped).toContain(".venv");
    expect(await walkFiles("/locked")).toEqual([]);
    expect(console.error).toHaveBeenCalledWith("[files] could not walk /locked: permission denied");
  });
});
