import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, type FakeBridge } from "../../foundation/fakeBridge";
import { dirtyTabNames, NEVER_LOADED_SAVE_ERROR, useEditorStore } from "./editorStore";

const store = () => useEditorStore.getState();

/** A fake disk: reads and writes of text files; a missing file fails to read. */
function installDisk(files: Record<string, string>, failWrites = false): FakeBridge {
  return installFakeBridge(async (cmd, args) => {
    const path = String(args?.path);
    if (cmd === "plugin:fs|read_text_file") {
      const text = files[path];
      return text === undefined ? Promise.reject(`No such file: ${path}`) : text;
    }
    if (cmd === "plugin:fs|write_text_file") {
      if (failWrites) return Promise.reject("The disk is full.");
      files[path] = String(args?.data);
      return null;
    }
    return null;
  });
}

const writes = (bridge: FakeBridge) =>
  bridge.invoke.mock.calls.filter(([cmd]) => cmd === "plugin:fs|write_text_file");

beforeEach(() => {
  useEditorStore.setState({ tabs: [], activePath: null, openTick: 0, workingFolder: null });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe("opening and closing", () => {
  it("makes one tab for a file opened twice quickly, and raises the tick for each request", async () => {
    installDisk({ "/p/a.ts": "let a;" });
    await Promise.all([store().openFile("/p/a.ts"), store().openFile("/p/a.ts")]);
    expect(store().tabs).toEqual([
      { path: "/p/a.ts", name: "a.ts", language: "typescript", content: "let a;", savedContent: "let a;", readError: false },
    ]);
    expect(store().activePath).toBe("/p/a.ts");
    expect(store().openTick).toBe(2);
  });

  it.each([
    ["the active middle tab", "/p/b", "/p/c", ["/p/a", "/p/c"]],
    ["the active last tab", "/p/c", "/p/b", ["/p/a", "/p/b"]],
  ])("closing %s activates its neighbour", async (_, closed, next, left) => {
    installDisk({ "/p/a": "a", "/p/b": "b", "/p/c": "c" });
    for (const path of ["/p/a", "/p/b", "/p/c"]) await store().openFile(path);
    store().setActive(closed);
    store().closeTab(closed);
    expect(store().tabs.map((t) => t.path)).toEqual(left);
    expect(store().activePath).toBe(next);
  });

  it("keeps the active tab when another closes, and has none after the last", async () => {
    installDisk({ "/p/a": "a", "/p/b": "b" });
    await store().openFile("/p/a");
    await store().openFile("/p/b");
    store().closeTab("/p/a");
    expect(store().activePath).toBe("/p/b");
    store().closeTab("/p/b");
    expect(store().activePath).toBeNull();
  });
});

describe("renames in the tree", () => {
  it("moves open files with their edits, inside a renamed folder too, and a save writes the new name", async () => {
    const files: Record<string, string> = { "/p/src/a.ts": "a", "/p/src-old/x.md": "x", "/p/readme.md": "r" };
    const bridge = installDisk(files);
    for (const path of Object.keys(files)) await store().openFile(path);
    store().updateContent("/p/src/a.ts", "edited");
    store().setActive("/p/src/a.ts");
    // Renamed on disk: "src" to "lib"; a sibling whose name only starts the same stays.
    files["/p/lib/a.ts"] = files["/p/src/a.ts"]!;
    delete files["/p/src/a.ts"];
    store().followRename("/p/src", "/p/lib");
    store().followRename("/p/readme.md", "/p/README.markdown");
    expect(store().tabs.map((t) => [t.path, t.name, t.language, t.content])).toEqual([
      ["/p/lib/a.ts", "a.ts", "typescript", "edited"],
      ["/p/src-old/x.md", "x.md", "markdown", "x"],
      ["/p/README.markdown", "README.markdown", "markdown", "r"],
    ]);
    expect(store().activePath).toBe("/p/lib/a.ts");
    await store().saveTab("/p/lib/a.ts");
    expect(writes(bridge).map(([, args]) => args?.path)).toEqual(["/p/lib/a.ts"]);
    expect(files["/p/src/a.ts"]).toBeUndefined();
  });
});

describe("saving", () => {
  it("writes a dirty tab once and leaves a clean one alone", async () => {
    const files = { "/p/a.txt": "old" };
    const bridge = installDisk(files);
    await store().openFile("/p/a.txt");
    await store().saveTab("/p/a.txt");
    expect(writes(bridge)).toHaveLength(0);
    store().updateContent("/p/a.txt", "new");
    expect(store().isDirty("/p/a.txt")).toBe(true);
    await store().saveTab("/p/a.txt");
    expect(files["/p/a.txt"]).toBe("new");
    expect(store().isDirty("/p/a.txt")).toBe(false);
    expect(writes(bridge)).toHaveLength(1);
  });

  it("never writes over a file that could not be read", async () => {
    const bridge = installDisk({});
    await store().openFile("/p/gone.txt");
    const tab = store().tabs[0];
    expect(tab?.readError).toBe(true);
    expect(tab?.content).toBe("// Could not open this file:\n// No such file: /p/gone.txt");
    store().updateContent("/p/gone.txt", "typed over the error");
    await store().saveTab("/p/gone.txt");
    expect(writes(bridge)).toHaveLength(0);
    expect(store().tabs[0]?.saveError).toBe(NEVER_LOADED_SAVE_ERROR);
  });

  it("keeps the edits and the error after a failed save, and clears it once a save succeeds", async () => {
    const files = { "/p/a.txt": "old" };
    installDisk(files, true);
    await store().openFile("/p/a.txt");
    store().updateContent("/p/a.txt", "new");
    await store().saveTab("/p/a.txt");
    expect(store().tabs[0]).toMatchObject({ content: "new", savedContent: "old", saveError: "The disk is full." });
    expect(dirtyTabNames(store().tabs)).toEqual(["a.txt"]);
    installDisk(files);
    await store().saveTab("/p/a.txt");
    expect(store().tabs[0]?.saveError).toBeUndefined();
    expect(files["/p/a.txt"]).toBe("new");
  });
});

describe("changes on disk", () => {
  it("replaces a clean file's text and leaves a dirty one's alone", async () => {
    const files = { "/p/clean": "1", "/p/dirty": "1" };
    installDisk(files);
    await store().openFile("/p/clean");
    await store().openFile("/p/dirty");
    store().updateContent("/p/dirty", "mine");
    files["/p/clean"] = "2";
    files["/p/dirty"] = "2";
    await store().reloadFromDisk("/p/clean");
    await store().reloadFromDisk("/p/dirty");
    expect(store().tabs.map((t) => [t.content, t.savedContent])).toEqual([["2", "2"], ["mine", "1"]]);
  });

  it("ignores the file's change event within 500 ms of a save, and not after", async () => {
    vi.useFakeTimers();
    const files = { "/p/a": "1" };
    installDisk(files);
    await store().openFile("/p/a");
    store().updateContent("/p/a", "saved");
    await store().saveTab("/p/a");
    files["/p/a"] = "from the watcher's echo";
    await store().reloadFromDisk("/p/a");
    expect(store().tabs[0]?.content).toBe("saved");
    vi.advanceTimersByTime(500);
    files["/p/a"] = "an agent's change";
    await store().reloadFromDisk("/p/a");
    expect(store().tabs[0]?.content).toBe("an agent's change");
  });

  it("keeps text typed while the file was being read", async () => {
    const files = { "/p/a": "1" };
    installDisk(files);
    await store().openFile("/p/a");
    files["/p/a"] = "2";
    const reload = store().reloadFromDisk("/p/a");
    store().updateContent("/p/a", "typed");
    await reload;
    expect(store().tabs[0]).toMatchObject({ content: "typed", savedContent: "1" });
  });
});
