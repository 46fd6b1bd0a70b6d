import { describe, expect, it } from "vitest";

import { createMemoryNote, loadMemoryNotes } from "./memoryFiles";
import { fakeDisk } from "./testDisk";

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
    const { disk, faults } = fakeDisk({}, ["/w", MEM]);
    faults.writeError = "Disk full";
    await expect(createMemoryNote("/w", "x", "", [])).rejects.toThrow("Disk full");
    expect(disk.size).toBe(0);
  });
});
