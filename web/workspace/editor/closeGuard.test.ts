import { beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import { CLOSE_REQUESTED_EVENT } from "../../foundation/ipc";
import { startCloseGuard } from "./closeGuard";
import { useEditorStore, type EditorTab } from "./editorStore";

const tab = (name: string, content: string): EditorTab => ({
  path: `/p/${name}`,
  name,
  language: "plaintext",
  content,
  savedContent: "saved",
  readError: false,
});

beforeEach(() => useEditorStore.setState({ tabs: [], activePath: null }));

describe("the window close guard", () => {
  it("listens only while a tab is unsaved, asks with the names, and closes only on yes", async () => {
    const bridge = installFakeBridge();
    await bridgeReady();
    const answers = [false, true];
    const confirm = vi.fn(() => answers.shift() ?? false);
    vi.stubGlobal("window", { confirm });
    const stop = startCloseGuard();
    expect(bridge.listenerCount(CLOSE_REQUESTED_EVENT)).toBe(0);

    useEditorStore.setState({ tabs: [tab("a.ts", "edited"), tab("b.md", "saved"), tab("c.txt", "x")] });
    expect(bridge.listenerCount(CLOSE_REQUESTED_EVENT)).toBe(1);
    const destroys = () => bridge.invoke.mock.calls.filter(([cmd]) => cmd === "plugin:window|destroy").length;

    bridge.emit(CLOSE_REQUESTED_EVENT, null);
    expect(confirm).toHaveBeenLastCalledWith('Unsaved changes in "a.ts, c.txt". Close without saving?');
    expect(destroys()).toBe(0);
    bridge.emit(CLOSE_REQUESTED_EVENT, null);
    expect(destroys()).toBe(1);

    useEditorStore.setState({ tabs: [tab("b.md", "saved")] });
    expect(bridge.listenerCount(CLOSE_REQUESTED_EVENT)).toBe(0);
    stop();
  });
});

/** The fake bridge queues events until the page says it is ready. */
async function bridgeReady(): Promise<void> {
  await (globalThis as { __TARSEL_IPC__?: { ready(): Promise<void> } }).__TARSEL_IPC__?.ready();
}
