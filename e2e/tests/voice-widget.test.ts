import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { invokeInPage, startApp, waitFor, type RunningApp } from "../support/app.ts";

describe("voice widget", () => {
  let app: RunningApp;

  before(async () => {
    app = await startApp();
  });

  after(async () => {
    await app?.close();
  });

  it("floats on the home view with its shortcut registered", async () => {
    const b = app.browser;
    const mic = await b.$('button[title="Hold to talk"]');
    await mic.waitForDisplayed();
    const left = await b.execute(() => document.querySelector<HTMLElement>(".vw-pill")?.style.left);
    assert.equal(left, "8px");
    await waitFor("the dictation shortcut to be registered", async () => {
      const outcome = await invokeInPage(b, "plugin:global-shortcut|is_registered", {
        shortcut: "CommandOrControl+Shift+Space",
      });
      return outcome.ok && outcome.value === true;
    });
  });
});
