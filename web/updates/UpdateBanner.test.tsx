// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, type FakeBridge } from "../foundation/fakeBridge";
import { useEditorStore, type EditorTab } from "../workspace/editor/editorStore";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { UpdateBanner } from "./UpdateBanner";
import { DOWNLOAD_PROGRESS_EVENT } from "./updater";

const OFFER = { rid: 7, currentVersion: "0.3.3", version: "0.3.4", date: null, body: null };

function deferred() {
  let settle!: { resolve(v: unknown): void; reject(e: unknown): void };
  const promise = new Promise((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

let bridge: FakeBridge;
let install: ReturnType<typeof deferred>;

function tab(path: string, dirty: boolean): EditorTab {
  return { path, name: path.split(/[/\\]/).pop()!, language: "plaintext", content: dirty ? "edited" : "x", savedContent: "x", readError: false };
}

beforeEach(async () => {
  install = deferred();
  bridge = installFakeBridge((cmd) => {
    if (cmd === "plugin:updater|check") return OFFER;
    if (cmd === "plugin:updater|download_and_install") return install.promise;
    return null;
  });
  await window.__TARSEL_IPC__!.ready();
  useWorkspaceStore.setState({ autoUpdate: true });
  useEditorStore.setState({ tabs: [] });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const calls = (cmd: string) => bridge.invoke.mock.calls.filter(([c]) => c === cmd);
const button = (name: string) => screen.getByRole("button", { name });

describe("update banner", () => {
  it("checks only while automatic updates are on, and turning them on checks", async () => {
    useWorkspaceStore.setState({ autoUpdate: false });
    render(<UpdateBanner />);
    await act(async () => {});
    expect(calls("plugin:updater|check")).toHaveLength(0);
    expect(screen.queryByRole("status")).toBeNull();

    act(() => useWorkspaceStore.setState({ autoUpdate: true }));
    expect(await screen.findByText("Tarsel 0.3.4 is available.")).toBeTruthy();
    expect(calls("plugin:updater|check")).toHaveLength(1);
  });

  it("shows nothing when the check fails or finds nothing", async () => {
    for (const answer of [() => Promise.reject("offline"), () => null]) {
      bridge.invoke.mockImplementation(async () => answer());
      render(<UpdateBanner />);
      await act(async () => {});
      expect(screen.queryByRole("status")).toBeNull();
      cleanup();
    }
  });

  it("downloads with progress, then offers the restart that relaunches", async () => {
    render(<UpdateBanner />);
    fireEvent.click(await screen.findByRole("button", { name: "Update and restart" }));
    expect((button("Downloading…") as HTMLButtonElement).disabled).toBe(true);
    expect(calls("plugin:updater|download_and_install")[0]?.[1]).toEqual({ rid: 7 });

    act(() => {
      bridge.emit(DOWNLOAD_PROGRESS_EVENT, { rid: 7, event: "Started", data: { contentLength: 1000 } });
      bridge.emit(DOWNLOAD_PROGRESS_EVENT, { rid: 7, event: "Progress", data: { chunkLength: 250 } });
      bridge.emit(DOWNLOAD_PROGRESS_EVENT, { rid: 8, event: "Progress", data: { chunkLength: 500 } });
    });
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("25");

    await act(async () => install.resolve(null));
    expect(calls("plugin:process|restart")).toHaveLength(0);
    fireEvent.click(button("Restart to update"));
    expect(calls("plugin:process|restart")).toHaveLength(1);
  });

  it("says the update failed and offers it again", async () => {
    render(<UpdateBanner />);
    fireEvent.click(await screen.findByRole("button", { name: "Update and restart" }));
    await act(async () => install.reject("The update was refused: the package does not match its signature."));
    expect(screen.getByText("Update failed.")).toBeTruthy();

    install = deferred();
    fireEvent.click(button("Update and restart"));
    expect(screen.queryByText("Update failed.")).toBeNull();
    expect(button("Downloading…")).toBeTruthy();
  });

  it("asks about unsaved files by name, and a refusal leaves the update on offer", async () => {
    useEditorStore.setState({ tabs: [tab("/p/src/a.ts", true), tab("/p/clean.md", false), tab("C:\\p\\b.txt", true)] });
    const confirm = vi.fn(() => false);
    vi.stubGlobal("confirm", confirm);
    render(<UpdateBanner />);
    fireEvent.click(await screen.findByRole("button", { name: "Update and restart" }));
    expect(confirm).toHaveBeenCalledWith(
      "Unsaved changes in a.ts, b.txt. The app closes to install the update. Continue without saving?",
    );
    expect(calls("plugin:updater|download_and_install")).toHaveLength(0);
    expect(button("Update and restart")).toBeTruthy();

    confirm.mockReturnValue(true);
    fireEvent.click(button("Update and restart"));
    expect(calls("plugin:updater|download_and_install")).toHaveLength(1);
  });

  it("hides on Dismiss while downloading; the download goes on and nothing relaunches", async () => {
    render(<UpdateBanner />);
    fireEvent.click(await screen.findByRole("button", { name: "Update and restart" }));
    fireEvent.click(button("Dismiss"));
    expect(screen.queryByRole("status")).toBeNull();
    await act(async () => install.resolve(null));
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    expect(calls("plugin:process|restart")).toHaveLength(0);
  });
});
