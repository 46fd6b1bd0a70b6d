// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";

import { registerPaneInput } from "../workspace/terminal/paneInput";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { captureVoiceTarget, deliverVoiceText } from "./voiceTarget";

afterEach(() => {
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

function focusIn(html: string): HTMLElement {
  document.body.innerHTML = html;
  const el = document.querySelector<HTMLElement>("#f")!;
  el.focus();
  return el;
}

describe("captureVoiceTarget", () => {
  it.each([
    ["the terminal's hidden input inside a pane", `<div data-pane-id="p7"><textarea id="f" class="xterm-helper-textarea"></textarea></div>`, "terminal"],
    ["a text field", `<input id="f" type="text">`, "field"],
    ["a text area", `<textarea id="f"></textarea>`, "field"],
    ["a read-only field", `<input id="f" readonly>`, "none"],
    ["a disabled text area", `<textarea id="f" disabled></textarea>`, "none"],
    ["a checkbox", `<input id="f" type="checkbox">`, "none"],
    ["a stray terminal input outside a pane", `<textarea id="f" class="xterm-helper-textarea"></textarea>`, "none"],
    ["a button", `<button id="f">x</button>`, "none"],
  ])("sees %s as %s", (_, html, kind) => {
    focusIn(html);
    const target = captureVoiceTarget();
    expect(target.kind).toBe(kind);
    if (target.kind === "terminal") expect(target.paneId).toBe("p7");
  });
});

describe("deliverVoiceText", () => {
  it("writes into the captured pane, or the active pane once it is gone", () => {
    const typed: string[] = [];
    const stopA = registerPaneInput("pane-a", (t) => typed.push(`a:${t}`));
    const stopB = registerPaneInput("pane-b", (t) => typed.push(`b:${t}`));
    vi.spyOn(useWorkspaceStore.getState(), "activePaneId").mockReturnValue("pane-b");
    expect(deliverVoiceText("one", { kind: "terminal", paneId: "pane-a" })).toBe(true);
    stopA();
    expect(deliverVoiceText("two", { kind: "terminal", paneId: "pane-a" })).toBe(true);
    stopB();
    expect(deliverVoiceText("three", { kind: "terminal", paneId: "pane-a" })).toBe(false);
    expect(typed).toEqual(["a:one", "b:two"]);
  });

  it("replaces the field's selection, puts the caret after it and announces the input", () => {
    const field = focusIn(`<input id="f" value="say HERE now">`) as HTMLInputElement;
    field.setSelectionRange(4, 8);
    const inputs: string[] = [];
    document.body.addEventListener("input", (e) => inputs.push((e.target as HTMLInputElement).value));
    document.body.insertAdjacentHTML("beforeend", `<button id="other">x</button>`);
    document.querySelector<HTMLElement>("#other")!.focus();
    expect(deliverVoiceText("hello", { kind: "field", element: field })).toBe(true);
    expect(field.value).toBe("say hello now");
    expect([field.selectionStart, field.selectionEnd]).toEqual([9, 9]);
    expect(document.activeElement).toBe(field);
    expect(inputs).toEqual(["say hello now"]);
  });

  it.each([
    ["a field no longer in the page", () => ({ kind: "field" as const, element: document.createElement("textarea") })],
    ["no target", () => ({ kind: "none" as const })],
  ])("leaves %s to the front application", (_, target) => {
    expect(deliverVoiceText("hi", target())).toBe(false);
  });
});
