import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { emptyHome } from "../support/workspace.ts";

// The memory graph of a workspace folder: notes read from .tarselmemory, drawn, and a new
// note written through the panel's dialog.

/** Types text one key at a time (WebDriver drops a key repeated within one action). */
async function typeText(browser: Browser, text: string): Promise<void> {
  for (const ch of text) await browser.keys([ch]);
}

interface GraphNode { title: string; id: string; links: string[] }

/** The graph as the panel lists it for screen readers. */
function graphNodes(browser: Browser): Promise<GraphNode[]> {
  return browser.execute(() =>
    [...document.querySelectorAll('[aria-label="Notes in the graph"] li')].map((li) => ({
      title: li.firstChild?.textContent ?? "",
      id: li.getAttribute("data-note-id") ?? "",
      links: JSON.parse(li.getAttribute("data-links") ?? "[]") as string[],
    })));
}

/** Pixels of the graph canvas that something was painted on. */
function paintedPixels(browser: Browser): Promise<number> {
  return browser.execute(() => {
    const canvas = document.querySelector<HTMLCanvasElement>(".hv-memory-canvas");
    const data = canvas?.getContext("2d")?.getImageData(0, 0, canvas.width, canvas.height).data;
    let painted = 0;
    for (let i = 3; data && i < data.length; i += 4) if (data[i]! > 0) painted++;
    return painted;
  });
}

describe("the memory graph", () => {
  let app: RunningApp;
  let memory: string;
  before(async () => {
    const home = emptyHome();
    const dir = join(home, "project");
    memory = join(dir, ".tarselmemory");
    mkdirSync(memory, { recursive: true });
    writeFileSync(join(memory, "alpha.md"), "---\ntitle: Alpha\ntags: [core]\n---\nStart here, then [[Beta]].\n");
    writeFileSync(join(memory, "beta.md"), "Plain note, no front matter.\n");
    app = await startApp([dir], { home });
  });
  after(() => app.close());

  it("draws the folder's notes and their links", async () => {
    const b = app.browser;
    const memoryButton = await b.$('nav[aria-label="Rail panels"] button[aria-label="Memory"]');
    await memoryButton.waitForExist({ timeout: 20000 });
    await memoryButton.click();
    await waitFor("the two notes", async () => (await graphNodes(b)).length === 2, 15000);
    assert.deepEqual(await graphNodes(b), [
      { title: "Alpha", id: "alpha", links: ["beta"] },
      { title: "beta", id: "beta", links: [] },
    ]);
    await waitFor("the graph painted", async () => (await paintedPixels(b)) > 100);
  });

  it("writes a note from the dialog and adds it with its link", async () => {
    const b = app.browser;
    await (await b.$(".hv-memory-new")).click();
    const title = await b.$('input[placeholder="Title"]');
    await title.waitForExist();
    assert.equal(await (await b.$("button=Create")).getAttribute("disabled"), "true");
    await typeText(b, "Gamma ray");
    await (await b.$(".hv-memory-dialog textarea")).click();
    await typeText(b, "Links to [[Alpha]]");
    await (await b.$('input[placeholder="tags, comma, separated"]')).click();
    await typeText(b, "x, y, x");
    await (await b.$("button=Create")).click();

    const file = join(memory, "gamma-ray.md");
    await waitFor("the note on disk", () => existsSync(file));
    const today = new Date().toISOString().slice(0, 10);
    assert.equal(readFileSync(file, "utf8"),
      `---\ntitle: Gamma ray\ntags: [x, y]\ndate: ${today}\nid: gamma-ray\n---\nLinks to [[Alpha]]`);
    await waitFor("the new node", async () => (await graphNodes(b)).length === 3);
    assert.deepEqual((await graphNodes(b)).map((n) => [n.id, n.links]), [
      ["alpha", ["beta"]],
      ["beta", []],
      ["gamma-ray", ["alpha"]],
    ]);
    assert.equal(await (await b.$('[role="dialog"]')).isExisting(), false);
  });
});
