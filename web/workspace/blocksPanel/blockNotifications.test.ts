// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  isPermissionGranted,
  requestPermission,
  sendNotification,
} from "../../foundation/notification";
import { makeBlock } from "../blocks/testBlocks";
import type { CommandBlock } from "../blocks/types";
import { clearPaneBlocks, setPaneBlocks, usePaneBlocks } from "../paneBlocks";
import { agent, pane, tab } from "../testFixtures";
import { useWorkspaceStore } from "../workspaceStore";
import { startBlockNotifications } from "./blockNotifications";

vi.mock("../../foundation/notification", () => ({
  MESSAGE_SOUND: "message-new-instant",
  isPermissionGranted: vi.fn(),
  requestPermission: vi.fn(),
  sendNotification: vi.fn(),
}));

const granted = vi.mocked(isPermissionGranted);
const request = vi.mocked(requestPermission);
const send = vi.mocked(sendNotification);

const block = (extra: Partial<CommandBlock> = {}): CommandBlock =>
  makeBlock({ command: "claude", state: "running", exitCode: null, endedAt: null, ...extra });

const running = () => [block()];
const asking = () => [block({ output: "Do you want to proceed?", awaitingInput: true })];
const finishedAfter = (ms: number) => [block({ state: "done", exitCode: 0, endedAt: ms })];

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
let stop: () => void = () => {};

/** p1 runs Claude Code and is active; p2 is a plain terminal; the window is unfocused. */
function start(settings: { notifications?: boolean; notifySound?: boolean } = {}) {
  useWorkspaceStore.setState({
    tabs: [tab("split", [agent("p1"), pane("p2")], { id: "tab-1", title: "api" })],
    activeTabId: "tab-1",
    notifications: settings.notifications ?? true,
    notifySound: settings.notifySound ?? true,
  });
  stop = startBlockNotifications();
}

beforeEach(() => {
  usePaneBlocks.setState({ byPane: {} });
  granted.mockResolvedValue(true);
  request.mockResolvedValue("granted");
  send.mockResolvedValue();
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
});

afterEach(() => {
  stop();
  vi.clearAllMocks();
});

describe("startBlockNotifications", () => {
  it("notifies once per event with the pane's agent and the tab's title", async () => {
    start();
    setPaneBlocks("p1", running());
    setPaneBlocks("p1", asking());
    setPaneBlocks("p1", asking());
    setPaneBlocks("p1", running());
    setPaneBlocks("p1", finishedAfter(45_000));
    setPaneBlocks("p1", finishedAfter(45_000));
    await settle();
    expect(send.mock.calls.map(([options]) => options)).toEqual([
      { title: "Claude Code needs your input", body: "api", sound: "message-new-instant" },
      { title: "Claude Code finished", body: "api", sound: "message-new-instant" },
    ]);
  });

  const plainAsks = { title: "A terminal needs your input", body: "api" };
  it.each([
    ["the sound is off", { notifySound: false }, false, [plainAsks]],
    ["notifications are off", { notifications: false }, false, []],
    ["another pane is active in the focused window", {}, true, [
      { ...plainAsks, sound: "message-new-instant" },
    ]],
  ])("for a plain terminal when %s", async (_, settings, focused, expected) => {
    vi.mocked(document.hasFocus).mockReturnValue(focused);
    start(settings);
    setPaneBlocks("p2", running());
    setPaneBlocks("p2", asking());
    await settle();
    expect(send.mock.calls.map(([options]) => options)).toEqual(expected);
  });

  it("stays quiet for the active pane of a focused window", async () => {
    vi.mocked(document.hasFocus).mockReturnValue(true);
    start();
    setPaneBlocks("p1", running());
    setPaneBlocks("p1", asking());
    await settle();
    expect(send).not.toHaveBeenCalled();
  });

  it.each([
    ["asked and granted", false, "granted", 1],
    ["asked and denied", false, "denied", 0],
    ["permission already there", true, "denied", 1],
  ] as const)("sends only with permission: %s", async (_, has, answer, sent) => {
    granted.mockResolvedValue(has);
    request.mockResolvedValue(answer);
    start();
    setPaneBlocks("p1", running());
    setPaneBlocks("p1", asking());
    await settle();
    expect(send).toHaveBeenCalledTimes(sent);
    expect(request).toHaveBeenCalledTimes(has ? 0 : 1);
  });

  it("swallows a failing notification service", async () => {
    granted.mockRejectedValue(new Error("no bridge"));
    start();
    setPaneBlocks("p1", running());
    setPaneBlocks("p1", asking());
    await settle();
    expect(send).not.toHaveBeenCalled();
  });

  it("starts afresh with a respawned pane and a pane that left and came back", async () => {
    start();
    setPaneBlocks("p1", running());
    clearPaneBlocks("p1");
    setPaneBlocks("p1", asking());

    setPaneBlocks("p2", running());
    const tabs = useWorkspaceStore.getState().tabs;
    useWorkspaceStore.setState({ tabs: [tab("single", [agent("p1")], { id: "tab-1" })] });
    useWorkspaceStore.setState({ tabs });
    setPaneBlocks("p2", asking());
    await settle();
    expect(send).not.toHaveBeenCalled();
  });

  it("ignores panes that belong to no tab, and everything once stopped", async () => {
    start();
    setPaneBlocks("stray", running());
    setPaneBlocks("stray", asking());
    setPaneBlocks("p1", running());
    stop();
    setPaneBlocks("p1", asking());
    await settle();
    expect(send).not.toHaveBeenCalled();
  });
});
