// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";

import { keepTypingInOrder } from "./typingOrder";

afterEach(() => {
  document.body.innerHTML = "";
});

/** An event that happened on the desktop at `time`, whenever the page gets it. */
function at<E extends Event>(event: E, time: number): E {
  Object.defineProperty(event, "timeStamp", { value: time });
  return event;
}

function key(target: Element, text: string, time: number, mods: KeyboardEventInit = {}): boolean {
  const event = at(new KeyboardEvent("keydown", { key: text, bubbles: true, cancelable: true, ...mods }), time);
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

function click(target: HTMLElement, time: number): void {
  target.dispatchEvent(at(new MouseEvent("mousedown", { bubbles: true, cancelable: true }), time));
  target.focus();
}

function fields() {
  document.body.innerHTML = `<input id="name" type="text"><textarea id="prompt"></textarea>
    <div class="xterm"><textarea class="xterm-helper-textarea" id="term"></textarea></div>`;
  const get = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
  return { name: get<HTMLInputElement>("name"), prompt: get<HTMLTextAreaElement>("prompt"), term: get<HTMLTextAreaElement>("term") };
}

describe("keepTypingInOrder", () => {
  it("sends keys typed before a click to the field they were typed in", () => {
    const undo = keepTypingInOrder(window);
    const { name, prompt } = fields();
    const typed: string[] = [];
    name.addEventListener("input", () => typed.push(name.value));
    name.focus();
    name.value = "Cla";
    name.setSelectionRange(3, 3);
    click(prompt, 100);
    // Typed at 90 and 95, before the click, but reaching the page after it.
    expect(key(prompt, "u", 90)).toBe(true);
    expect(key(prompt, "Backspace", 92)).toBe(true);
    expect(key(prompt, "u", 95)).toBe(true);
    expect(name.value).toBe("Clau");
    expect(typed).toEqual(["Clau", "Cla", "Clau"]);
    // Typed after the click: the new field's own.
    expect(key(prompt, "f", 101)).toBe(false);
    // Shortcuts and named keys are not letters for the old field.
    expect(key(prompt, "a", 96, { ctrlKey: true })).toBe(false);
    expect(key(prompt, "Enter", 97)).toBe(false);
    expect(name.value).toBe("Clau");
    undo();
  });

  it("leaves keys alone when the focus was not in a text field or the press stayed in it", () => {
    const undo = keepTypingInOrder(window);
    const { name, prompt, term } = fields();
    term.focus();
    click(name, 200);
    expect(key(name, "x", 150)).toBe(false);
    click(name, 300);
    expect(key(name, "y", 250)).toBe(false);
    name.focus();
    click(prompt, 400);
    name.remove();
    expect(key(prompt, "z", 350)).toBe(false);
    undo();
  });
});
