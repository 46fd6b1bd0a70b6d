import { describe, expect, it } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import type { IpcArgs } from "../../foundation/ipc";
import { createMemoryNote, loadMemoryNotes } from "./memoryFiles";

/** A folder tree in memory behind the file-system plugin's commands. */
function fakeDisk(files: Record<string, string | null>, folders: string[] = []) {
  const dirs = new Set(folders);
  const unreadable = new Set(Object.keys(files).filter((path) => files[path] === null));
  const disk = new Map(Object.entries(files).map(([path, text]) => [path, text ?? ""]));
  const childrenOf = (dir: string) => {
    const names = new Map<string, boolean>();
    for (const path of [...disk.keys(), ...dirs]) {
      if (path.startsWith(`${dir}/`)) {
        const [name, ...rest] = path.slice(dir.length + 1).split("/");
        names.set(name!, rest.length > 0 || dirs.has(path));
      }
    }
    return [...names].map(([name, isDirectory]) => ({ name, isDirectory, isFile: !isDirectory, isSymlink: false }));
  };
  const bridge = installFakeBridge((cmd: string, args?: IpcArgs) => {
    const path = String(args?.path);
    switch (cmd) {
      case "plugin:fs|read_dir":
        return dirs.has(path) ? childrenOf(path) : Promise.reject(`No such folder: ${path}`);
      case "plugin:fs|read_text_file":
        return disk.has(path) && !unreadable.has(path) ? disk.get(path) : Promise.reject(`Cannot read ${path}`);
      case "plugin:fs|exists":
        return disk.has(path) || dirs.has(path);
      case "plugin:fs|mkdir":
        dirs.add(path);
        return null;
      case "plugin:fs|write_text_file":
        disk.set(path, String(args?.data));
        return null;
      default:
        return Promise.reject(`unexpected ${cmd}`);
    }
  });
  return { disk, dirs, bridge };
}

const MEM = "/w/.tarselmemory";

describe("loading notes", () => {
  it("reads the .md files directly in the folder, in listing order, skipping what cannot be read", async () => {
    fakeDisk(
      {
        [`${MEM}/b.md`]: "---\ntitle: Bee\n---\n[[a]]",
        [`${MEM}/a.md`]: "alpha",
        [`${MEM}/broken.md`]: null,
        [`${MEM}/readme.txt`]: "not a note",
        [`${MEM}/sub/deep.md`]: "not read",
        [`${MEM}/upper.MD`]: "not a note",
      },
      ["/w", MEM, `${MEM}/sub`, `${MEM}/folder.md`],
    );
    const notes = await loadMemoryNotes("/w");
    expect(notes.map((n) => [n.path, n.title, n.links])).toEqual([
      [`${MEM}/a.md`, "a", []],
      [`${MEM}/b.md`, "Bee", ["a"]],
    ]);
  });

  it("gives no notes without a memory folder", async () => {
    fakeDisk({}, ["/w"]);
    expect(await loadMemoryNotes("/w")).toEqual([]);
  });
});

describe("creating a note", () => {
  const now = Date.UTC(2026, 0, 31, 23, 30);

  it("makes the folder, takes the first free name and writes the front matter", async () => {
    const { disk, dirs, bridge } = fakeDisk({}, ["/w"]);
    const first = await createMemoryNote("/w", "Deploy, now!", "See [[Alpha]]\n", ["ops", "prod"], now);
    expect(dirs.has(MEM)).toBe(true);
    expect(bridge.invoke).toHaveBeenCalledWith("plugin:fs|mkdir", { path: MEM, options: { recursive: true } });
    expect(disk.get(`${MEM}/deploy-now.md`)).toBe(
      "---\ntitle: Deploy, now!\ntags: [ops, prod]\ndate: 2026-01-31\nid: deploy-now\n---\nSee [[Alpha]]\n");
    expect(first).toMatchObject({ id: "deploy-now", title: "Deploy, now!", tags: ["ops", "prod"],
      date: "2026-01-31", path: `${MEM}/deploy-now.md`, links: ["Alpha"] });

    const second = await createMemoryNote("/w", "deploy now", "", [], now);
    const third = await createMemoryNote("/w", "DEPLOY NOW", "", [], now);
    expect([second.id, third.id]).toEqual(["deploy-now-2", "deploy-now-3"]);
    expect(disk.get(`${MEM}/deploy-now-2.md`)).toBe(
      "---\ntitle: deploy now\ntags: []\ndate: 2026-01-31\nid: deploy-now-2\n---\n");
    const symbols = await createMemoryNote("/w", "???", "", [], now);
    expect(symbols.id).toBe(`note-${now.toString(36)}`);
  });

  it("passes a failed write on to the caller", async () => {
    const { disk } = fakeDisk({}, ["/w", MEM]);
    installFakeBridge((cmd, args) =>
      cmd === "plugin:fs|write_text_file" ? Promise.reject("Disk full") : disk.has(String(args?.path)));
    await expect(createMemoryNote("/w", "x", "", [])).rejects.toThrow("Disk full");
  });
});
