// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { THEMES } from "../../foundation/themes";
import type { Pane } from "../records";
import { useWorkspaceStore } from "../workspaceStore";
import { injectIntoPane } from "./paneInput";
import { TerminalPane } from "./TerminalPane";
import { type FakePty, installFakePty, settle } from "./testPty";

let fake: FakePty;

beforeEach(() => {
  fake = installFakePty({ spawn: 0, write: null, resize: null, kill: null });
  useWorkspaceStore.setState({ shell: "bash" });
});

afterEach(() => {
  cleanup();
});

const view = (pane: Pane, active = true) => (
  <TerminalPane tabId="tab-1" pane={pane} active={active} visible />
);

describe("TerminalPane", () => {
  it("runs one session per pane id: a new id kills the old one and starts afresh", async () => {
    const { rerender, unmount } = render(view({ id: "pane-a", cwd: "/home/u/p" }));
    await settle();
    rerender(view({ id: "pane-a", cwd: "/home/u/p" }, false));
    await settle();
    expect(fake.calls().filter((c) => c === "spawn" || c === "kill")).toEqual(["spawn"]);
    expect(fake.bridge.invoke.mock.calls[0]![1]).toMatchObject({
      file: "/bin/bash",
      args: ["-l"],
      cwd: "/home/u/p",
    });

    rerender(view({ id: "pane-b" }));
    await settle();
    expect(fake.calls().filter((c) => c === "spawn" || c === "kill").sort()).toEqual([
      "kill",
      "spawn",
      "spawn",
    ]);
    unmount();
    await settle();
    expect(fake.calls().filter((c) => c === "kill")).toHaveLength(2);
  });

  it("changes the theme of the live terminal without restarting its session", async () => {
    const { container } = render(view({ id: "pane-theme" }));
    await settle();
    const next = THEMES.find((t) => t.name !== useWorkspaceStore.getState().themeName)!;
    act(() => useWorkspaceStore.setState({ themeName: next.name, fontSize: 17 }));
    await settle();
    expect(container.innerHTML).toContain(`${next.terminal.background}99`);
    expect(fake.calls().filter((c) => c === "spawn" || c === "kill")).toEqual(["spawn"]);
  });

  it("types a dropped file's path, quoted, and makes a pressed pane the active one", async () => {
    const setActive = vi.spyOn(useWorkspaceStore.getState(), "setActivePaneIn");
    const { container } = render(view({ id: "pane-drop" }, false));
    await settle();
    const frame = container.querySelector(".hv-terminal")!;
    fireEvent.mouseDown(frame);
    expect(setActive).toHaveBeenCalledWith("tab-1", "pane-drop");

    const dataTransfer = new DataTransfer();
    dataTransfer.setData("text/uri-list", "file:///Users/me/My%20File.png");
    const over = new Event("dragover", { bubbles: true, cancelable: true });
    frame.dispatchEvent(over);
    expect(over.defaultPrevented).toBe(true);
    fireEvent.drop(frame, { dataTransfer });
    await settle();
    expect(fake.calls()).toContain('write "/Users/me/My File.png"');
  });

  it("takes page-wide injected text into its session without submitting, until it unmounts", async () => {
    const { unmount } = render(view({ id: "pane-inject" }));
    await settle();
    expect(injectIntoPane("pane-inject", "fix\r\nthis\nplease")).toBe(true);
    await settle();
    expect(fake.calls()).toContain("write fix this please");
    unmount();
    await settle();
    expect(injectIntoPane("pane-inject", "late")).toBe(false);
  });
});
