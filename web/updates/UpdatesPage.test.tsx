// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, type FakeBridge } from "../foundation/fakeBridge";
import type { IpcArgs } from "../foundation/ipc";
import { setPlatformOriginForTests } from "../platform/origin";
import { useEditorStore } from "../workspace/editor/editorStore";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { UpdatesPage } from "./UpdatesPage";

const OFFER = { rid: 3, currentVersion: "0.3.3", version: "0.3.4", date: null, body: null };

let bridge: FakeBridge;
let answers: Record<string, () => unknown>;

beforeEach(() => {
  answers = {
    "plugin:app|version": () => "0.3.3",
    "plugin:updater|check": () => OFFER,
    "plugin:updater|download_and_install": () => null,
  };
  bridge = installFakeBridge((cmd: string, _args?: IpcArgs) => (answers[cmd] ?? (() => null))());
  setPlatformOriginForTests("https://tarsel.example.com");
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
const renderPage = () => render(<UpdatesPage reportUnsavedKey={() => {}} />);
const status = () => screen.queryByRole("status")?.textContent ?? null;

describe("updates page", () => {
  it("shows the running version, or a dash when it is not known", async () => {
    renderPage();
    expect(await screen.findByText("0.3.3")).toBeTruthy();
    cleanup();
    answers["plugin:app|version"] = () => Promise.reject("no");
    renderPage();
    await act(async () => {});
    expect(screen.getByText("—")).toBeTruthy();
  });

  it.each([
    ["an update", () => OFFER, "Update available: 0.3.4", true],
    ["nothing", () => null, "You're on the latest version.", false],
    ["a failure", () => Promise.reject("no updater"), "Updater unavailable in this build (release-signed builds only).", false],
    [
      "a copy the package manager updates",
      () => Promise.reject("This copy of Tarsel is managed by your package manager; update it there."),
      "This copy of Tarsel is managed by your package manager; update it there.",
      false,
    ],
  ])("Check now reports %s", async (_what, check, line, offersInstall) => {
    renderPage();
    answers["plugin:updater|check"] = () => OFFER;
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    await act(async () => {});
    answers["plugin:updater|check"] = check;
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    expect(status()).toBeNull();  // cleared while checking
    expect((screen.getByRole("button", { name: "Check now" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {});
    expect(status()).toBe(line);
    // An update found earlier is forgotten by a check that finds none.
    expect(screen.queryByRole("button", { name: "Install and restart" }) !== null).toBe(offersInstall);
  });

  it("installs and relaunches at once", async () => {
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    fireEvent.click(await screen.findByRole("button", { name: "Install and restart" }));
    expect(status()).toBe("Downloading update…");
    expect((screen.getByRole("button", { name: "Installing…" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {});
    expect(calls("plugin:updater|download_and_install")[0]?.[1]).toEqual({ rid: 3 });
    expect(calls("plugin:process|restart")).toHaveLength(1);
  });

  it("names the download page's host when installing fails, and lets the user try again", async () => {
    answers["plugin:updater|download_and_install"] = () => Promise.reject("The update was refused.");
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    fireEvent.click(await screen.findByRole("button", { name: "Install and restart" }));
    await act(async () => {});
    expect(status()).toBe("Update failed. Try again, or download the installer from tarsel.example.com.");
    expect((screen.getByRole("button", { name: "Install and restart" }) as HTMLButtonElement).disabled).toBe(false);
    expect(calls("plugin:process|restart")).toHaveLength(0);
  });

  it("does nothing when the user keeps their unsaved files", async () => {
    useEditorStore.setState({
      tabs: [{ path: "/p/a.ts", name: "a.ts", language: "typescript", content: "b", savedContent: "a", readError: false }],
    });
    vi.stubGlobal("confirm", () => false);
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    fireEvent.click(await screen.findByRole("button", { name: "Install and restart" }));
    expect(calls("plugin:updater|download_and_install")).toHaveLength(0);
    expect(status()).toBe("Update available: 0.3.4");
  });

  it("binds the switch to the automatic-updates setting", () => {
    renderPage();
    const toggle = screen.getByRole("switch", { name: "Automatic updates" }) as HTMLInputElement;
    expect(toggle.checked).toBe(true);
    fireEvent.click(toggle);
    expect(useWorkspaceStore.getState().autoUpdate).toBe(false);
  });
});
