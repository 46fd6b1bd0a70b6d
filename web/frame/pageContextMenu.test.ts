// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";

import { limitWebViewMenu } from "./pageContextMenu";

afterEach(() => {
  document.body.innerHTML = "";
  document.getSelection()?.removeAllRanges();
});

describe("limitWebViewMenu", () => {
  it("keeps the web view's menu for text fields and selected text only", () => {
    document.body.innerHTML = `
      <input id="field" type="text"><textarea id="notes"></textarea>
      <div class="xterm"><textarea id="term" class="xterm-helper-textarea"></textarea></div>
      <button id="button">Go</button><p id="para">Some words</p>`;
    const undo = limitWebViewMenu(window);
    const shown = (id: string): boolean => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.getElementById(id)!.dispatchEvent(event);
      return !event.defaultPrevented;
    };
    expect(["field", "notes", "term", "button", "para"].map(shown)).toEqual([
      true, true, false, false, false,
    ]);
    const range = document.createRange();
    range.selectNodeContents(document.getElementById("para")!);
    document.getSelection()!.addRange(range);
    expect(shown("para")).toBe(true);

    undo();
    document.getSelection()!.removeAllRanges();
    expect(shown("button")).toBe(true);
  });
});
