import { describe, expect, it } from "vitest";

import { getName, getVersion } from "./appInfo";
import { installFakeBridge } from "./fakeBridge";
import { linkDir, runGit, runSchtasks, unlinkDir } from "./hostCommands";
import {
  closeWindow,
  destroyWindow,
  isWindowMaximized,
  maximizeWindow,
  minimizeWindow,
  startDraggingWindow,
  toggleMaximizeWindow,
  unmaximizeWindow,
} from "./window";

const main = { label: "main" };

describe("command wrappers", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ["runGit without env", () => runGit("/r", ["status"]), "run_git", { cwd: "/r", args: ["status"], env: null }],
    [
      "runGit with env",
      () => runGit("/r", ["log"], { GIT_PAGER: "" }),
      "run_git",
      { cwd: "/r", args: ["log"], env: { GIT_PAGER: "" } },
    ],
    ["linkDir", () => linkDir("/w/l", "/w/t"), "link_dir", { link: "/w/l", target: "/w/t" }],
    ["unlinkDir", () => unlinkDir("/w/l"), "unlink_dir", { link: "/w/l" }],
    ["runSchtasks", () => runSchtasks(["/Query"]), "run_schtasks", { args: ["/Query"] }],
    ["minimizeWindow", () => minimizeWindow(), "plugin:window|minimize", main],
    ["toggleMaximizeWindow", () => toggleMaximizeWindow(), "plugin:window|toggle_maximize", main],
    ["maximizeWindow", () => maximizeWindow(), "plugin:window|maximize", main],
    ["unmaximizeWindow", () => unmaximizeWindow(), "plugin:window|unmaximize", main],
    ["isWindowMaximized", () => isWindowMaximized(), "plugin:window|is_maximized", main],
    ["closeWindow", () => closeWindow(), "plugin:window|close", main],
    ["destroyWindow", () => destroyWindow(), "plugin:window|destroy", main],
    ["startDraggingWindow", () => startDraggingWindow(), "plugin:window|start_dragging", main],
    ["a window command with a label", () => destroyWindow("other"), "plugin:window|destroy", { label: "other" }],
    ["getVersion", () => getVersion(), "plugin:app|version", undefined],
    ["getName", () => getName(), "plugin:app|name", undefined],
  ])("%s sends %s", async (_, call, cmd, args) => {
    const fake = installFakeBridge();
    await call();
    expect(fake.invoke.mock.calls).toEqual([[cmd, args]]);
  });

  it("hands results back as the native side sent them", async () => {
    const git = { stdout: "ok\n", stderr: "", code: 1, success: false };
    installFakeBridge((cmd) =>
      cmd === "run_git" ? git : cmd === "plugin:window|is_maximized" ? true : "1.2.3",
    );
    await expect(runGit("/r", ["diff"])).resolves.toEqual(git);
    await expect(isWindowMaximized()).resolves.toBe(true);
    await expect(getVersion()).resolves.toBe("1.2.3");
  });
});
