import { describe, expect, it } from "vitest";

import { installFakeBridge } from "./fakeBridge";
import type { IpcArgs } from "./ipc";
import { Store } from "./store";

// Answers as the native side would for a store with rid 3 holding {"theme": "dark"}.
function answer(cmd: string, args?: IpcArgs): unknown {
  switch (cmd) {
    case "plugin:store|load":
    case "plugin:store|get_store":
      return args?.path === "missing.json" ? null : 3;
    case "plugin:store|get":
      return args?.key === "theme" ? ["dark", true] : [null, false];
    default:
      return null;
  }
}

describe("Store", () => {
  it.each<[string, (s: Store) => Promise<unknown>, string, Record<string, unknown>]>([
    ["get", (s) => s.get("theme"), "get", { rid: 3, key: "theme" }],
    ["set", (s) => s.set("zoom", { level: 2 }), "set", { rid: 3, key: "zoom", value: { level: 2 } }],
    ["set undefined", (s) => s.set("zoom", undefined), "set", { rid: 3, key: "zoom", value: null }],
    ["has", (s) => s.has("zoom"), "has", { rid: 3, key: "zoom" }],
    ["delete", (s) => s.delete("zoom"), "delete", { rid: 3, key: "zoom" }],
    ["keys", (s) => s.keys(), "keys", { rid: 3 }],
    ["values", (s) => s.values(), "values", { rid: 3 }],
    ["entries", (s) => s.entries(), "entries", { rid: 3 }],
    ["length", (s) => s.length(), "length", { rid: 3 }],
    ["clear", (s) => s.clear(), "clear", { rid: 3 }],
    ["reset", (s) => s.reset(), "reset", { rid: 3 }],
    ["reload", (s) => s.reload(), "reload", { rid: 3 }],
    ["save", (s) => s.save(), "save", { rid: 3 }],
  ])("%s sends %s", async (_, call, cmd, args) => {
    const fake = installFakeBridge(answer);
    const store = await Store.load("ui.json");
    await call(store);
    expect(fake.invoke.mock.calls.slice(1)).toEqual([[`plugin:store|${cmd}`, args]]);
  });

  it("loads with options and finds loaded stores, one object per store", async () => {
    const fake = installFakeBridge(answer);
    const options = { defaults: { theme: "light" }, autoSave: 250 };
    const store = await Store.load("ui.json", options);
    expect(fake.invoke.mock.calls[0]).toEqual(["plugin:store|load", { path: "ui.json", options }]);
    expect(await Store.get("ui.json")).toBe(store);
    expect(await Store.get("missing.json")).toBeNull();
    expect(fake.invoke.mock.calls.slice(1, 2)).toEqual([["plugin:store|get_store", { path: "ui.json" }]]);
  });

  it("reads a missing key as undefined and a present one as its value", async () => {
    installFakeBridge(answer);
    const store = await Store.load("ui.json");
    await expect(store.get("theme")).resolves.toBe("dark");
    await expect(store.get("nothing")).resolves.toBeUndefined();
  });

  it("sends calls one at a time, in order, even when one fails", async () => {
    const started: string[] = [];
    let finishFirst: (() => void) | undefined;
    installFakeBridge((cmd, args) => {
      if (cmd === "plugin:store|load") return 3;
      started.push(`${cmd}:${String(args?.key)}`);
      if (args?.key === "first") return new Promise<void>((_, reject) => (finishFirst = () => reject("disk full")));
      return null;
    });
    const store = await Store.load("ui.json");
    const first = store.set("first", 1);
    const second = store.set("second", 2);
    await Promise.resolve();
    await Promise.resolve();
    expect(started).toEqual(["plugin:store|set:first"]);
    finishFirst!();
    await expect(first).rejects.toThrow("disk full");
    await second;
    expect(started).toEqual(["plugin:store|set:first", "plugin:store|set:second"]);
  });
});
