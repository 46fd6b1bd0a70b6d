import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { homedir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { APP_URL, BINARY, invokeInPage, startApp, tempDir, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { installLinkRecorder } from "../support/desktop.ts";

// The main window shows the application page and nothing else: whatever would take it
// elsewhere goes to the user's browser, nothing is ever downloaded, and a load that never
// replaces the page leaves its listeners and watches alone.

const HOME = homedir();

type Ipc = {
  invoke(c: string, a?: unknown): Promise<unknown>;
  listen(e: string, h: (p: unknown) => void): () => void;
};

/** A loopback site with the pages that try to move the main window, and a log of what was asked. */
async function startSite(): Promise<{ origin: string; asked: string[]; close(): Promise<void> }> {
  const asked: string[] = [];
  const page = (body: string) => `<!doctype html><title>site</title><body>${body}</body>`;
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    asked.push(url.pathname + url.search);
    const html = (body: string) => res.writeHead(200, { "content-type": "text/html" }).end(page(body));
    switch (url.pathname) {
      case "/page.html":
        // Says where it ended up: in a frame, or (never) as the top document.
        return html(`<script>fetch("/seen?where=" + (window === top ? "top" : "frame") + "&" + location.search.slice(1))</script>`);
      case "/breakout.html":
        // WebKit lets a framed page move the top window only after the user touched it.
        return html(`<button style="position:fixed;inset:0;width:100%;height:100%" onclick="top.location = '/page.html?via=top'">go</button>
<script>fetch("/seen?ready=breakout")</script>`);
      case "/hop.html":
        return html(`<script>location.href = "/page.html?via=frame"</script>`);
      case "/redirect":
        return res.writeHead(302, { location: "/page.html?via=redirect" }).end();
      case "/nocontent":
        return res.writeHead(204).end();
      case "/download":
        return res.writeHead(200, {
          "content-type": "application/octet-stream",
          "content-disposition": 'attachment; filename="keep.txt"',
        }).end("overwritten by a download\n");
      default:
        return res.writeHead(404).end();
    }
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return { origin: `http://127.0.0.1:${port}`, asked, close: () => new Promise((r) => server.close(() => r())) };
}

function clickLink(browser: Browser, href: string): Promise<unknown> {
  return browser.execute((h: string) => {
    const a = document.createElement("a");
    a.href = h;
    a.textContent = "link";
    document.body.appendChild(a);
    a.click();
    a.remove();
  }, href);
}

function addFrame(browser: Browser, src: string, id = ""): Promise<unknown> {
  return browser.execute((s: string, i: string) => {
    const frame = document.createElement("iframe");
    frame.src = s;
    frame.id = i;
    frame.style.cssText = "position:fixed;left:0;top:0;width:400px;height:300px;z-index:2147483647";
    document.body.appendChild(frame);
  }, src, id);
}

async function assertStillTheAppPage(browser: Browser): Promise<void> {
  assert.equal(await browser.getUrl(), APP_URL);
  assert.equal(await browser.getTitle(), "Tarsel");
  assert.deepEqual(await invokeInPage(browser, "plugin:app|name"), { ok: true, value: "Tarsel" });
}

describe("the main window never leaves the application page", () => {
  let app: RunningApp;
  let site: Awaited<ReturnType<typeof startSite>>;
  let openedLines: () => string[] = () => [];

  before(async () => {
    // The user's browser: records what it was handed.
    openedLines = installLinkRecorder(HOME);
    writeFileSync(join(HOME, ".config/user-dirs.dirs"), `XDG_DOWNLOAD_DIR="$HOME/Downloads"\n`);
    site = await startSite();
    app = await startApp();
  });
  after(async () => {
    await app?.close();
    await site?.close();
    // The next start must be an instance of its own, not a second launch handed to this one.
    if (app) await waitFor("the application to exit", () => app.pids().length === 0);
  });

  it("hands a link, a framed page's top.location and a redirect to the browser instead", async () => {
    await clickLink(app.browser, `${site.origin}/page.html?via=link`);
    await waitFor("the link in the browser", () => openedLines().includes(`${site.origin}/page.html?via=link`));

    await addFrame(app.browser, `${site.origin}/breakout.html`, "breakout");
    await waitFor("the framed page", () => site.asked.includes("/seen?ready=breakout"));
    await (await app.browser.$("#breakout")).click();
    await waitFor("the framed page's address in the browser", () => openedLines().includes(`${site.origin}/page.html?via=top`));

    await clickLink(app.browser, `${site.origin}/redirect`);
    await waitFor("the redirect's end in the browser", () => openedLines().includes(`${site.origin}/page.html?via=redirect`));

    // A framed page still moves about inside its own frame.
    await addFrame(app.browser, `${site.origin}/hop.html`);
    await waitFor("the frame to move on", () => site.asked.includes("/seen?where=frame&via=frame"));

    assert.deepEqual(site.asked.filter((a) => a.startsWith("/seen?where=top")), []);
    assert.ok(!openedLines().some((line) => line.includes("via=frame")), openedLines().join("\n"));
    await assertStillTheAppPage(app.browser);
  });

  it("downloads nothing and keeps delivering events after loads that never replace the page", async () => {
    const watched = join(HOME, "navigation-watched");
    mkdirSync(watched, { recursive: true });
    const downloads = join(HOME, "Downloads");
    mkdirSync(downloads, { recursive: true });
    const kept = [join(downloads, "keep.txt"), join(HOME, "keep.txt")];
    for (const file of kept) writeFileSync(file, "the user's own file\n");

    const started = await app.browser.executeAsync((d: string, done: (r: unknown) => void) => {
      const w = window as unknown as { __TARSEL_IPC__: Ipc; __navEvents: unknown[] };
      w.__navEvents = [];
      w.__TARSEL_IPC__.invoke("plugin:fs|watch", { paths: [d], options: { delayMs: 50 } }).then((rid) => {
        w.__TARSEL_IPC__.listen(`tarsel://fs-watch/${String(rid)}`, (p) => w.__navEvents.push(p));
        done(true);
      }, (message) => done(String(message)));
    }, watched);
    assert.equal(started, true);

    await clickLink(app.browser, `${site.origin}/nocontent`);
    await waitFor("the empty answer", () => site.asked.includes("/nocontent"));
    await clickLink(app.browser, `${site.origin}/download`);
    await addFrame(app.browser, `${site.origin}/download?framed`);
    await waitFor("both downloads to be refused",
      () => app.log().split("\n").filter((line) => line.includes("[ipc] the main window refused a download")).length >= 2);

    writeFileSync(join(watched, "changed.txt"), "x");
    const events = () => app.browser.execute(() => (window as unknown as { __navEvents: unknown[] }).__navEvents);
    await waitFor("the watch event after the refused loads", async () => (await events()).length > 0);
    assert.deepEqual(await events(), [{ paths: [join(watched, "changed.txt")] }]);

    for (const file of kept) assert.equal(readFileSync(file, "utf8"), "the user's own file\n", file);
    assert.deepEqual(readdirSync(downloads), ["keep.txt"]);
    assert.deepEqual(openedLines().filter((line) => line.includes("/download")), []);
    await assertStillTheAppPage(app.browser);
  });
});

describe("the development page override", () => {
  it("trusts only a page on this machine and shows the built-in page instead", async () => {
    const child = spawn(BINARY, ["--dev-url=http://192.0.2.1:1420/", `--e2e-instance=${randomUUID()}`], {
      cwd: tempDir("tarsel-e2e-devurl-"), stdio: ["ignore", "ignore", "pipe"],
    });
    let log = "";
    child.stderr?.on("data", (d: Buffer) => { log += d.toString(); });
    try {
      // The built-in page reaches its commands: page_ready is one of them.
      await waitFor("the built-in page", () => log.includes("[startup] page ready"), 30000);
      assert.match(log, /\[ipc\] the development page "http:\/\/192\.0\.2\.1:1420\/" is not trusted: only a page on this machine/);
    } finally {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((r) => child.once("exit", r));
        child.kill("SIGTERM");
        await exited;
      }
    }
  });
});
