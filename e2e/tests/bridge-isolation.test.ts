import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { APP_URL, invokeInPage, startApp, tempDir, waitFor, type RunningApp } from "../support/app.ts";
import { assertFrameReachedNothing, startAttacker, type Attacker } from "../support/attacker.ts";

// Web content shown inside the app (the browser pane frames arbitrary pages) must never
// reach a command: each attempt tries to create a link, and none may exist afterwards.
describe("the bridge refuses everything but the application page", () => {
  let app: RunningApp;
  let attacker: Attacker;
  const dir = tempDir("tarsel-e2e-isolation-");
  const links = Array.from({ length: 6 }, (_, i) => join(dir, `link-${i}`));

  before(async () => {
    app = await startApp();
    attacker = await startAttacker(links);
  });
  after(async () => {
    await app?.close();
    await attacker?.close();
  });

  it("refuses a framed page", async () => {
    const report = attacker.nextReport("frame");
    await app.browser.execute((src: string) => {
      const frame = document.createElement("iframe");
      frame.src = src;
      document.body.appendChild(frame);
    }, `${attacker.origin}/frame.html`);
    assertFrameReachedNothing(await report, links);
  });

  it("keeps a foreign page out of the top frame, and the application page keeps its commands", async () => {
    // The main window never shows another page: the address goes to the user's browser.
    await app.browser.url(`${attacker.origin}/top.html`).catch(() => {});
    await waitFor("the refusal", () => app.log().includes("[ipc] the main window stays on the application page"));
    assert.equal(await app.browser.getUrl(), APP_URL);
    assert.equal(await app.browser.getTitle(), "Tarsel");
    const again = await invokeInPage(app.browser, "plugin:app|name");
    assert.deepEqual(again, { ok: true, value: "Tarsel" });
    for (const link of links) assert.equal(existsSync(link), false, `${link} was created`);
  });
});
