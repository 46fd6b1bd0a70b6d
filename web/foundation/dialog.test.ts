// The desktop wrappers (dialogs, notifications, opener, process, web windows): the command
// each one sends and the shape of its arguments.
import { describe, expect, it, vi } from "vitest";

import { confirm, message, open, save } from "./dialog";
import { installFakeBridge } from "./fakeBridge";
import { cancelNotifications, isPermissionGranted, requestPermission, sendNotification } from "./notification";
import { openUrl, revealItemInDir } from "./opener";
import { exit, relaunch } from "./process";
import { createWebviewWindow, getAllWebviews } from "./webviewWindow";

describe("desktop command wrappers", () => {
  const filters = [{ name: "Images", extensions: ["png"] }];
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ["open without options", () => open(), "plugin:dialog|open", { options: {} }],
    [
      "open with options",
      () => open({ multiple: true, directory: false, title: "Pick", defaultPath: "/w", filters }),
      "plugin:dialog|open",
      { options: { multiple: true, directory: false, title: "Pick", defaultPath: "/w", filters } },
    ],
    ["save", () => save({ defaultPath: "a.txt" }), "plugin:dialog|save", { options: { defaultPath: "a.txt" } }],
    [
      "message",
      () => message("Done", { kind: "warning", title: "T" }),
      "plugin:dialog|message",
      { message: "Done", kind: "warning", title: "T" },
    ],
    ["confirm", () => confirm("Delete?"), "plugin:dialog|message", { message: "Delete?", cancelLabel: "Cancel" }],
    [
      "confirm with labels",
      () => confirm("Delete?", { okLabel: "Delete", cancelLabel: "Keep" }),
      "plugin:dialog|message",
      { message: "Delete?", okLabel: "Delete", cancelLabel: "Keep" },
    ],
    ["isPermissionGranted", () => isPermissionGranted(), "plugin:notification|is_permission_granted", undefined],
    ["requestPermission", () => requestPermission(), "plugin:notification|request_permission", undefined],
    [
      "sendNotification",
      () => sendNotification({ title: "Agent done", body: "3 files", sound: "message-new-instant" }),
      "plugin:notification|notify",
      { options: { title: "Agent done", body: "3 files", sound: "message-new-instant" } },
    ],
    ["cancelNotifications", () => cancelNotifications([4, 5]), "plugin:notification|cancel", { notifications: [4, 5] }],
    ["openUrl", () => openUrl("https://x.test/"), "plugin:opener|open_url", { url: "https://x.test/" }],
    [
      "openUrl with an application",
      () => openUrl("mailto:a@b.c", "thunderbird"),
      "plugin:opener|open_url",
      { url: "mailto:a@b.c", with: "thunderbird" },
    ],
    ["revealItemInDir", () => revealItemInDir("/w/a"), "plugin:opener|reveal_item_in_dir", { path: "/w/a" }],
    [
      "revealItemInDir with several",
      () => revealItemInDir(["/w/a", "/w/b"]),
      "plugin:opener|reveal_item_in_dir",
      { paths: ["/w/a", "/w/b"] },
    ],
    ["exit", () => exit(), "plugin:process|exit", { code: 0 }],
    ["exit with a code", () => exit(3), "plugin:process|exit", { code: 3 }],
    ["relaunch", () => relaunch(), "plugin:process|restart", undefined],
    [
      "createWebviewWindow",
      () => createWebviewWindow("docs", { url: "https://x.test/", title: "Docs", width: 900, height: 700 }),
      "plugin:webview|create_webview_window",
      { label: "docs", options: { url: "https://x.test/", title: "Docs", width: 900, height: 700 } },
    ],
    ["getAllWebviews", () => getAllWebviews(), "plugin:webview|get_all_webviews", undefined],
  ])("%s sends %s", async (_, call, cmd, args) => {
    const fake = installFakeBridge();
    await call();
    expect(fake.invoke.mock.calls).toEqual([[cmd, args]]);
    // What crosses the bridge is JSON: undefined members are not sent at all.
    expect(JSON.parse(JSON.stringify(fake.invoke.mock.calls[0]?.[1] ?? null))).toEqual(args ?? null);
  });

  it("hands dialog answers back as the native side sent them", async () => {
    installFakeBridge((cmd) => (cmd === "plugin:dialog|open" ? ["/w/a", "/w/b"] : cmd === "plugin:dialog|message" ? false : null));
    await expect(open({ multiple: true })).resolves.toEqual(["/w/a", "/w/b"]);
    await expect(confirm("Sure?")).resolves.toBe(false);
    await expect(save()).resolves.toBeNull();
  });

  it("never rejects a notification, even when the call fails", async () => {
    installFakeBridge(() => Promise.reject("no notification service"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(sendNotification({ title: "x" })).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith("notification not shown: no notification service");
    warn.mockRestore();
  });
});
