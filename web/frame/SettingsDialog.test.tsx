// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setShellPlatformForTests } from "../foundation/platform";
import { loadAuthToken, resetAuthTokenForTests, setAuthToken } from "../platform/authToken";
import { resetAccountInfoForTests } from "../platform/accountInfo";
import { installFakeNative } from "../platform/fakeNative";
import { setPlatformOriginForTests } from "../platform/origin";
import { createWorkspaceStore, useWorkspaceStore } from "../workspace/workspaceStore";
import { DISCARD_KEY_QUESTION, openSettings, setUnsavedKey } from "./frameSeams";
import { SettingsDialog } from "./SettingsDialog";

const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const confirmMock = vi.fn<(question: string) => boolean>();

/** The settings record as written to storage. */
const stored = (): Record<string, unknown> => JSON.parse(localStorage.getItem("tarsel.settings") ?? "{}");

/** The data of a store freshly loaded from what storage holds now (actions left out). */
function reloadedSettings() {
  const fresh = createWorkspaceStore().getState();
  return Object.fromEntries(Object.entries(fresh).filter(([, v]) => typeof v !== "function"));
}

beforeEach(async () => {
  localStorage.clear();
  setShellPlatformForTests({ platform: "Linux x86_64", available: ["zsh", "bash"] });
  useWorkspaceStore.setState(reloadedSettings());
  resetAuthTokenForTests();
  resetAccountInfoForTests();
  installFakeNative();
  setPlatformOriginForTests("https://platform.example.test");
  await loadAuthToken();
  fetchMock.mockReset();
  fetchMock.mockImplementation(async (url) =>
    url.endsWith("/api/byok") ? reply(200, { keys: [] }) : reply(200, { credits: 5, plan: "free" }),
  );
  vi.stubGlobal("fetch", fetchMock);
  confirmMock.mockReset();
  vi.stubGlobal("confirm", confirmMock);
  setUnsavedKey("byok", false);
  setUnsavedKey("platform-manual-key", false);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function openDialog() {
  act(() => openSettings());
  return render(<SettingsDialog />);
}

const goTo = (label: string) => fireEvent.click(screen.getByRole("button", { name: label }));
const isOpen = () => screen.queryByRole("dialog", { name: "Settings" }) !== null;
const pageTitle = () => screen.getByRole("heading", { level: 3 }).textContent;
const escape = () => fireEvent.keyDown(document.body, { key: "Escape" });

type Step = (control: HTMLElement) => void;
const typed =
  (text: string): Step =>
  (input) => {
    fireEvent.change(input, { target: { value: text } });
    fireEvent.blur(input);
  };
const click: Step = (control) => fireEvent.click(control);
const changedTo =
  (value: string): Step =>
  (select) =>
    fireEvent.change(select, { target: { value } });

describe("the settings dialog", () => {
  it("lists its sections in order and always opens on the Account page", () => {
    openDialog();
    const sections = screen.getByRole("navigation", { name: "Settings sections" });
    expect([...sections.querySelectorAll("[data-section]")].map((b) => b.textContent)).toEqual([
      "Account",
      "Platform Connection",
      "BYOK",
      "Shell",
      "Editor",
      "Theme",
      "Keyboard Shortcuts",
      "Updates",
      "Workspace",
      "Voice",
    ]);
    expect(pageTitle()).toBe("Account");
    goTo("Shell");
    expect(pageTitle()).toBe("Shell");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(isOpen()).toBe(false);
    act(() => openSettings());
    expect(pageTitle()).toBe("Account");
  });

  it.each([
    ["Escape", escape],
    ["a press on the backdrop", () => fireEvent.mouseDown(document.querySelector(".settings-backdrop")!)],
    ["Close", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
  ])("closes on %s without asking when no key is typed", (_, close) => {
    openDialog();
    close();
    expect(confirmMock).not.toHaveBeenCalled();
    expect(isOpen()).toBe(false);
  });

  it("keeps Escape from the handlers behind it", () => {
    const behind = vi.fn();
    window.addEventListener("keydown", behind);
    openDialog();
    escape();
    window.removeEventListener("keydown", behind);
    expect(behind).not.toHaveBeenCalled();
  });
});

describe("the unsaved-key guard", () => {
  const typeKey = (text: string) =>
    fireEvent.change(screen.getByPlaceholderText("groq API key"), { target: { value: text } });

  it("asks before Escape drops a typed key; declining keeps the dialog and the key", () => {
    openDialog();
    goTo("BYOK");
    typeKey("gsk-typed-1");
    confirmMock.mockReturnValue(false);
    escape();
    expect(confirmMock).toHaveBeenCalledWith(DISCARD_KEY_QUESTION);
    expect(isOpen()).toBe(true);
    expect((screen.getByPlaceholderText("groq API key") as HTMLInputElement).value).toBe("gsk-typed-1");

    confirmMock.mockReturnValue(true);
    escape();
    expect(isOpen()).toBe(false);
  });

  it.each([
    ["only blank text is typed", () => typeKey("   ")],
    ["the page is left for another section", () => (typeKey("gsk-typed-1"), goTo("Shell"))],
  ])("does not ask when %s", (_, act) => {
    openDialog();
    goTo("BYOK");
    act();
    escape();
    expect(confirmMock).not.toHaveBeenCalled();
    expect(isOpen()).toBe(false);
  });

  it("does not ask once the typed key is saved", async () => {
    setAuthToken("tok-1");
    fetchMock.mockImplementation(async (_url, init) =>
      init.method === "POST" ? reply(200, { provider: "groq", masked: "gsk-…ed-1" }) : reply(200, { keys: [] }),
    );
    openDialog();
    goTo("BYOK");
    typeKey("gsk-typed-1");
    fireEvent.click(screen.getAllByRole("button", { name: "Save" })[3]!);
    expect(await screen.findByText("Saved ✓")).toBeTruthy();
    escape();
    expect(confirmMock).not.toHaveBeenCalled();
    expect(isOpen()).toBe(false);
  });
});

describe("the pages' controls", () => {
  it.each<[string, string, string, string, unknown, Step]>([
    ["Shell", "combobox", "Default shell", "shell", "bash", changedTo("bash")],
    ["Shell", "textbox", "Font size", "fontSize", 32, typed("40")],
    ["Shell", "textbox", "Font size", "fontSize", 13.5, typed("13.5")],
    ["Shell", "textbox", "Font size", "fontSize", 8, typed("2")],
    ["Shell", "textbox", "Font family", "fontFamily", "Fira Code", changedTo("Fira Code")],
    ["Editor", "textbox", "Tab size", "tabSize", 8, typed("12")],
    ["Editor", "switch", "Word wrap", "wordWrap", false, click],
    ["Editor", "switch", "Minimap", "minimap", true, click],
    ["Workspace", "switch", "Notify me when an agent needs input or finishes", "notifications", false, click],
    ["Workspace", "switch", "Play a sound with the notification", "notifySound", false, click],
    ["Workspace", "switch", "Checkpoint restore", "checkpointRestore", true, click],
    ["Theme", "button", "Void", "themeName", "Void", click],
  ])("%s page: %s “%s” sets %s to %j", (page, role, name, field, value, step) => {
    openDialog();
    goTo(page);
    step(screen.getByRole(role, { name }));
    expect(useWorkspaceStore.getState()[field as "shell"]).toEqual(value);
    expect(stored()[field]).toEqual(value);
  });

  it.each([
    ["nothing", ""],
    ["text that is not a number", "abc"],
  ])("a number field left with %s shows the stored value again and stores nothing", (_, text) => {
    openDialog();
    goTo("Shell");
    const field = screen.getByRole("textbox", { name: "Font size" }) as HTMLInputElement;
    typed(text)(field);
    expect(field.value).toBe("14");
    expect(localStorage.getItem("tarsel.settings")).toBeNull();
  });

  it("a number field commits on Enter and shows typed text until then", () => {
    openDialog();
    goTo("Editor");
    const field = screen.getByRole("textbox", { name: "Tab size" }) as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: "4" } });
    expect(field.value).toBe("4");
    expect(useWorkspaceStore.getState().tabSize).toBe(2);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(useWorkspaceStore.getState().tabSize).toBe(4);
  });

  it("shows the defaults when the stored values are unusable", () => {
    localStorage.setItem(
      "tarsel.settings",
      JSON.stringify({ shell: "fish", fontSize: "huge", fontFamily: 7, wordWrap: "yes", themeName: "Nope" }),
    );
    useWorkspaceStore.setState(reloadedSettings());
    openDialog();
    goTo("Shell");
    expect((screen.getByRole("combobox", { name: "Default shell" }) as HTMLSelectElement).value).toBe("zsh");
    expect((screen.getByRole("textbox", { name: "Font size" }) as HTMLInputElement).value).toBe("14");
    expect((screen.getByRole("textbox", { name: "Font family" }) as HTMLInputElement).value).toBe(
      '"JetBrains Mono", monospace',
    );
    goTo("Editor");
    expect(screen.getByRole("switch", { name: "Word wrap" }).getAttribute("aria-checked")).toBe("true");
    goTo("Theme");
    expect(screen.getByRole("button", { name: "Tarsel" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("offers only the shells this machine has", () => {
    setShellPlatformForTests({ platform: "Linux x86_64", available: ["bash"] });
    openDialog();
    goTo("Shell");
    const options = screen.getAllByRole("option").map((o) => [o.getAttribute("value"), o.textContent]);
    expect(options).toEqual([["bash", "bash"]]);
  });
});
