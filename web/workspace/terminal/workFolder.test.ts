import { describe, expect, it } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import type { IpcArgs } from "../../foundation/ipc";
import { isSafeTypedLine, saveIntoWorkFolder } from "./workFolder";

const HOME = "/home/u";

/** An fs plugin over a map of files, refusing paths outside home like the real one. */
function fakeDisk(existing: string[] = [], readOnly: string[] = []) {
  const files = new Map<string, unknown>(existing.map((p) => [p, "old"]));
  const dirs: string[] = [];
  const refuse = (path: string) => {
    if (!path.startsWith(`${HOME}/`)) throw `"${path}" is outside the allowed folders`;
    if (readOnly.some((p) => path.startsWith(p))) throw "Permission denied";
  };
  installFakeBridge((cmd: string, args?: IpcArgs) => {
    const path = String(args?.path);
    switch (cmd) {
      case "plugin:path|resolve_directory":
        return HOME;
      case "plugin:fs|mkdir":
        refuse(path);
        dirs.push(path);
        return null;
      case "plugin:fs|exists":
        return files.has(path);
      case "plugin:fs|write_text_file":
      case "plugin:fs|write_file":
        refuse(path);
        files.set(path, args?.data);
        return null;
      default:
        throw `unexpected ${cmd}`;
    }
  });
  return { files, dirs };
}

describe("saveIntoWorkFolder", () => {
  const png = new Uint8Array([137, 80, 78, 71]);

  it("writes into the working folder's .tarsel with a .gitignore of *", async () => {
    const disk = fakeDisk();
    const saved = await saveIntoWorkFolder("paste-1700000000.png", png, `${HOME}/proj/`);
    expect(saved).toEqual({
      path: `${HOME}/proj/.tarsel/paste-1700000000.png`,
      usedFallback: false,
    });
    expect(disk.files.get(saved.path)).toBe(png);
    expect(disk.files.get(`${HOME}/proj/.tarsel/.gitignore`)).toBe("*\n");
    expect(disk.dirs).toEqual([`${HOME}/proj/.tarsel`]);
  });

  it("creates sub-folders of the name and keeps an existing .gitignore", async () => {
    const disk = fakeDisk([`${HOME}/proj/.tarsel/.gitignore`]);
    const saved = await saveIntoWorkFolder("mail/inbox/a.md", "hello", `${HOME}/proj`);
    expect(saved.path).toBe(`${HOME}/proj/.tarsel/mail/inbox/a.md`);
    expect(disk.dirs).toEqual([`${HOME}/proj/.tarsel/mail/inbox`]);
    expect(disk.files.get(`${HOME}/proj/.tarsel/.gitignore`)).toBe("old");
    expect(disk.files.get(saved.path)).toBe("hello");
  });

  it.each<[string, string | undefined, string[]]>([
    ["no working folder", undefined, []],
    ["a blank working folder", "  ", []],
    ["a folder outside the home folder", "/srv/proj", []],
    ["a read-only working folder", `${HOME}/ro`, [`${HOME}/ro`]],
  ])("falls back to ~/.tarsel, without a .gitignore, for %s", async (_, folder, readOnly) => {
    const disk = fakeDisk([], readOnly);
    const saved = await saveIntoWorkFolder("brief.md", "text", folder);
    expect(saved).toEqual({ path: `${HOME}/.tarsel/brief.md`, usedFallback: true });
    expect(disk.files.has(`${HOME}/.tarsel/.gitignore`)).toBe(false);
  });

  it("passes on a failure of the fallback", async () => {
    fakeDisk([], [`${HOME}/.tarsel`]);
    await expect(saveIntoWorkFolder("a.txt", "x", "/srv/p")).rejects.toThrow("Permission denied");
  });

  it.each(["", "../escape.md", "a//b", "/abs", "a/./b", "sub\\..\\x", "bad\nname"])(
    "refuses the name %j before touching the disk",
    async (name) => {
      const disk = fakeDisk();
      await expect(saveIntoWorkFolder(name, "x", `${HOME}/p`)).rejects.toThrow(
        "cannot be used in the .tarsel folder.",
      );
      expect(disk.files.size + disk.dirs.length).toBe(0);
    },
  );
});

describe("isSafeTypedLine", () => {
  it.each<[string, boolean]>([
    ["See the screenshot at /home/u/p/.tarsel/paste-1.png", true],
    ["x", true],
    ["x".repeat(300), true],
    ["é".repeat(300), true],
    ["", false],
    ["x".repeat(301), false],
    ["two\nlines", false],
    ["carriage\rreturn", false],
    ["mail me@example.com", false],
    ["/clear", false],
    ["   /clear", false],
    ["!rm -rf ~", false],
    ["# remember this", false],
    ["path has / inside", true],
    ["an escape \x1b[2J", false],
  ])("%j → %s", (text, safe) => {
    expect(isSafeTypedLine(text)).toBe(safe);
  });
});
