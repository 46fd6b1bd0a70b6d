import assert from "node:assert/strict";
import { createServer, type Server } from "node:http";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, startApp, tempDir, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { assertFrameReachedNothing, startAttacker, type Attacker } from "../support/attacker.ts";
import { emptyHome } from "../support/workspace.ts";

// The embedded browser: a dev server's address printed in a terminal opens in the rail's
// browser through the block's preview button, and pages shown there never reach a command.

/** Types text one key at a time (WebDriver drops a key repeated within one action). */
async function typeText(browser: Browser, text: string): Promise<void> {
  for (const ch of text) await browser.keys(ch === "\n" ? ["Enter"] : [ch]);
}

interface DevServer { url: string; paths: string[]; close(): Promise<void> }

async function startDevServer(): Promise<DevServer> {
  const paths: string[] = [];
  const server: Server = createServer((req, res) => {
    paths.push(req.url ?? "");
    res.writeHead(200, { "content-type": "text/html" });
    res.end('<!doctype html><title>Dev server</title><h1 id="hello">Hello from the dev server</h1>');
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}/`,
    paths,
    close: () => new Promise((r) => server.close(() => r())),
  };
}

const RAIL_FRAME = 'section[aria-label="Browser"] iframe[title="Embedded browser"]';

describe("the browser pane", () => {
  let app: RunningApp;
  let server: DevServer;
  let attacker: Attacker;
  const links = Array.from({ length: 6 }, (_, i) => join(tempDir("tarsel-e2e-browser-"), `link-${i}`));

  before(async () => {
    const home = emptyHome();
    const dir = join(home, "project");
    mkdirSync(dir);
    server = await startDevServer();
    attacker = await startAttacker(links);
    app = await startApp([dir], { home });
  });
  after(async () => {
    await app?.close();
    await server?.close();
    await attacker?.close();
  });

  it("previews a dev server's address from its command block in the rail", async () => {
    const b = app.browser;
    const term = await b.$(".xterm");
    await term.waitForExist({ timeout: 15000 });
    await waitFor("the shell prompt", async () =>
      (await b.execute(() => document.querySelector(".xterm-rows")?.textContent ?? "")).includes("$"));
    await term.click();
    await typeText(b, `echo ${server.url}\n`);

    const preview = await b.$(".hv-block button.hv-block-preview");
    await preview.waitForExist({ timeout: 15000 });
    assert.equal(await preview.getAttribute("title"), `Open ${server.url} in the embedded browser`);
    await preview.click();

    const frame = await b.$(RAIL_FRAME);
    await frame.waitForExist({ timeout: 10000 });
    assert.equal(await frame.getAttribute("src"), server.url);
    assert.equal(await frame.getAttribute("sandbox"), "allow-same-origin allow-scripts allow-forms allow-popups");
    assert.equal(await (await b.$('section[aria-label="Browser"] input[aria-label="Address"]')).getValue(),
      server.url);
    await waitFor("the dev server's request", () => server.paths.includes("/"));

    await b.switchFrame(frame);
    try {
      const heading = await b.$("#hello");
      await heading.waitForExist({ timeout: 10000 });
      assert.equal(await heading.getText(), "Hello from the dev server");
    } finally {
      await b.switchFrame(null);
    }
  });

  it("keeps a page shown in a grid pane's browser away from every command", async () => {
    const b = app.browser;
    const pane = await b.$("section.hv-pane");
    await (await pane.$('button[aria-label="Browser preview"]')).click();
    const field = await pane.$('input[aria-label="Address"]');
    await field.waitForExist({ timeout: 10000 });
    // The pane's own view opened on the last preview; it goes elsewhere on its own.
    assert.equal(await field.getValue(), server.url);

    const report = attacker.nextReport("frame");
    await field.click();
    await b.keys(["Control", "a"]);
    await typeText(b, `${attacker.origin}/frame.html\n`);
    const frame = await pane.$('iframe[title="Embedded browser"]');
    await waitFor("the attacker page in the pane", async () =>
      (await frame.getAttribute("src")) === `${attacker.origin}/frame.html`);
    assertFrameReachedNothing(await report, links);
    // The rail's view stays where it was.
    assert.equal(await (await b.$(RAIL_FRAME)).getAttribute("src"), server.url);
  });

  it("opens the shown page in a window of its own, where it reaches nothing either", async () => {
    const b = app.browser;
    const pane = await b.$("section.hv-pane");
    const report = attacker.nextReport("frame");
    await (await pane.$('button[aria-label="Open in window"]')).click();
    const windows = await waitFor("the browser window", async () => {
      const outcome = await invokeInPage(b, "plugin:webview|get_all_webviews");
      const labels = outcome.ok ? outcome.value as string[] : [];
      return labels.some((label) => /^browser-\d+-\d+$/.test(label)) && labels;
    });
    assert.ok(windows.includes("main"), String(windows));
    assertFrameReachedNothing(await report, links);
  });
});
