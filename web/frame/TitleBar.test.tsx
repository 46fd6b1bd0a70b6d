// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import * as windowApi from "../foundation/window";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { useSettingsDialog } from "./frameSeams";
import { TitleBar } from "./TitleBar";

vi.mock("../foundation/window", () => ({
  minimizeWindow: vi.fn(async () => {}),
  toggleMaximizeWindow: vi.fn(async () => {}),
  closeWindow: vi.fn(async () => {}),
  startDraggingWindow: vi.fn(async () => {}),
}));

const win = vi.mocked(windowApi);

beforeEach(() => {
  vi.clearAllMocks();
  localStorage.clear();
  useSettingsDialog.setState({ open: false });
  useWorkspaceStore.getState().setTheme("Tarsel");
  render(<TitleBar />);
});

afterEach(cleanup);

const bar = () => screen.getByRole("banner");
const button = (name: string) => screen.getByRole("button", { name });

describe("title bar dragging", () => {
  it("drags on a press of the bar or the product name, and maximises on a double press", () => {
    fireEvent.mouseDown(bar(), { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByText("Tarsel"), { button: 0, detail: 1 });
    expect(win.startDraggingWindow).toHaveBeenCalledTimes(2);

    fireEvent.mouseDown(bar(), { button: 0, detail: 2 });
    expect(win.toggleMaximizeWindow).toHaveBeenCalledTimes(1);
    expect(win.startDraggingWindow).toHaveBeenCalledTimes(2);
  });

  it.each(["Theme", "Settings", "Minimize", "Maximize", "Close"])(
    "pressing %s does not drag the window",
    (name) => {
      fireEvent.mouseDown(button(name), { button: 0, detail: 1 });
      fireEvent.mouseDown(button(name), { button: 0, detail: 2 });
      expect(win.startDraggingWindow).not.toHaveBeenCalled();
      expect(win.toggleMaximizeWindow).not.toHaveBeenCalled();
    },
  );

  it("ignores presses of other mouse buttons", () => {
    fireEvent.mouseDown(bar(), { button: 2, detail: 1 });
    expect(win.startDraggingWindow).not.toHaveBeenCalled();
  });
});

describe("window controls", () => {
  it("calls the window for each control and ignores a window that is not there", async () => {
    win.closeWindow.mockRejectedValueOnce(new Error("no window"));
    fireEvent.click(button("Minimize"));
    fireEvent.click(button("Maximize"));
    fireEvent.click(button("Close"));
    await Promise.resolve();
    expect(win.minimizeWindow).toHaveBeenCalledTimes(1);
    expect(win.toggleMaximizeWindow).toHaveBeenCalledTimes(1);
    expect(win.closeWindow).toHaveBeenCalledTimes(1);
  });

  it("opens the settings dialog", () => {
    fireEvent.click(button("Settings"));
    expect(useSettingsDialog.getState().open).toBe(true);
  });
});

describe("theme picker", () => {
  it("lists every theme in order and marks the current one", () => {
    fireEvent.click(button("Theme"));
    const cards = [...document.querySelectorAll<HTMLElement>("[data-theme-name]")];
    expect(cards).toHaveLength(25);
    expect(cards.map((c) => c.dataset.themeName).slice(0, 2)).toEqual(["Tarsel", "Void"]);
    expect(cards.at(-1)?.dataset.themeName).toBe("Ivory");
    expect(cards.filter((c) => c.getAttribute("aria-pressed") === "true")).toEqual([cards[0]]);
  });

  it("applies and stores the chosen theme, then closes", () => {
    fireEvent.click(button("Theme"));
    fireEvent.click(button("Paper"));
    expect(document.documentElement.style.getPropertyValue("--hv-bg")).toBe("#f5f5f0");
    expect(useWorkspaceStore.getState().themeName).toBe("Paper");
    expect(JSON.parse(localStorage.getItem("tarsel.settings") ?? "{}").themeName).toBe("Paper");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes on Escape, which goes no further", () => {
    const outer = vi.fn();
    document.body.addEventListener("keydown", outer);
    fireEvent.click(button("Theme"));
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    act(() => void button("Paper").dispatchEvent(escape));
    document.body.removeEventListener("keydown", outer);

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(escape.defaultPrevented).toBe(true);
    expect(outer).not.toHaveBeenCalled();
  });

  it("closes on a press outside, but not on one inside or on its own button", () => {
    fireEvent.click(button("Theme"));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.mouseDown(button("Theme"));
    expect(screen.getByRole("dialog", { name: "Themes" })).toBeTruthy();

    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("toggles from its button", () => {
    fireEvent.click(button("Theme"));
    fireEvent.click(button("Theme"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
