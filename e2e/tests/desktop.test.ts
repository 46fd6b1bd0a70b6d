import assert from "node:assert/strict";
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { randomUUID } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { homedir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { BINARY, invokeInPage, startApp, tempDir, waitFor, type Browser, type RunningApp } from "../support/app.ts";

// The desktop around the application: the session's notification service, the link and
// file handlers, dialogs, web content windows and the process itself.

function startProcess(command: string, args: string[]): { child: ChildProcess; output: () => string } {
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"] });
  const chunks: string[] = [];
  child.stdout?.on("data", (d: Buffer) => chunks.push(d.toString()));
  child.stderr?.on("data", (d: Buffer) => chunks.push(d.toString()));
  return { child, output: () => chunks.join("") };
}

function succeeds(command: string, args: string[]): string | undefined {
  try {
    return execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return undefined;
  }
}

async function closeApp(app: RunningApp | undefined): Promise<void> {
  if (!app) return;
  await app.close();
  // The next test may start an instance of its own; this one must be gone by then.
  await waitFor("the application to exit", () => app.pids().length === 0, 15000);
}

/** Starts a call in the page and leaves it running (dialogs answer only when a key is pressed). */
async function startCall(browser: Browser, cmd: string, args: Record<string, unknown>): Promise<void> {
  await browser.execute((c: string, a: Record<string, unknown>) => {
    const w = window as unknown as { __call?: unknown; __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } };
    w.__call = undefined;
    w.__TARSEL_IPC__.invoke(c, a).then((value) => { w.__call = { ok: true, value }; },
      (message) => { w.__call = { ok: false, message }; });
  }, cmd, args);
}

async function callOutcome(browser: Browser): Promise<unknown> {
  return waitFor("the call to finish", async () =>
    (await browser.execute(() => (window as unknown as { __call?: unknown }).__call)) ?? undefined);
}

describe("notifications", () => {
  let app: RunningApp | undefined;
  let dunst: ReturnType<typeof startProcess> | undefined;
  let monitor: ReturnType<typeof startProcess> | undefined;

  before(async () => {
    // A real notification service on the test's private session bus, drawing on its X server.
    dunst = startProcess("dunst", []);
    // Asked without starting anything: the bus could start a dunst of its own for a call.
    await waitFor("dunst on the session bus", () => succeeds("dbus-send", ["--session", "--print-reply=literal",
      "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
      "string:org.freedesktop.Notifications"])?.includes("true"), 15000);
    monitor = startProcess("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications'"]);
    await new Promise((r) => setTimeout(r, 500));
    app = await startApp();
  });
  after(async () => {
    await closeApp(app);
    monitor?.child.kill("SIGTERM");
    dunst?.child.kill("SIGTERM");
  });

  it("are granted while a service runs", async () => {
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:notification|is_permission_granted"), { ok: true, value: true });
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:notification|request_permission"), { ok: true, value: "granted" });
  });

  it("reach the service with the sound hint, and can be withdrawn", async () => {
    const title = `Agent finished ${randomUUID().slice(0, 8)}`;
    const sent = await invokeInPage(app!.browser, "plugin:notification|notify",
      { options: { title, body: "3 files changed", sound: "message-new-instant", id: 41 } });
    assert.deepEqual(sent, { ok: true, value: null });

    const call = await waitFor("the Notify call on the bus", () => {
      const text = monitor!.output();
      const start = text.lastIndexOf("member=Notify");
      return start >= 0 && text.includes(title, start) && text.includes("int32 -1", start) ? text.slice(start) : undefined;
    });
    for (const expected of ['string "TarselSpace"', `string "${title}"`, 'string "3 files changed"',
      'string "sound-name"', 'variant             string "message-new-instant"']) {
      assert.ok(call.replace(/ +/g, " ").includes(expected.replace(/ +/g, " ")), `${expected} in\n${call}`);
    }
    await waitFor("dunst to show it", () => Number(succeeds("dunstctl", ["count", "displayed"])) >= 1);

    assert.deepEqual(await invokeInPage(app!.browser, "plugin:notification|get_active"),
      { ok: true, value: [{ id: 41, title, body: "3 files changed" }] });
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:notification|cancel", { notifications: [41] }),
      { ok: true, value: null });
    await waitFor("the CloseNotification call", () => monitor!.output().includes("member=CloseNotification"));
    await waitFor("dunst to take it down", () => Number(succeeds("dunstctl", ["count", "displayed"])) === 0);
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:notification|get_active"), { ok: true, value: [] });
  });
});

describe("links and files handed to the desktop", () => {
  let app: RunningApp | undefined;
  const dir = tempDir("tarsel-e2e-opener-");
  const opened = join(dir, "opened.txt");

  before(async () => {
    // The user's handler for web links, mail links and folders: records what it was given.
    const handler = join(dir, "handler.sh");
    writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
    chmodSync(handler, 0o755);
    const apps = join(homedir(), ".local/share/applications");
    mkdirSync(apps, { recursive: true });
    writeFileSync(join(apps, "tarsel-e2e-handler.desktop"), [
      "[Desktop Entry]", "Type=Application", "Name=E2E handler", `Exec=${handler} %u`, "NoDisplay=true",
      "MimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;inode/directory;", "",
    ].join("\n"));
    mkdirSync(join(homedir(), ".config"), { recursive: true });
    writeFileSync(join(homedir(), ".config/mimeapps.list"), ["[Default Applications]",
      ...["x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto", "inode/directory"]
        .map((type) => `${type}=tarsel-e2e-handler.desktop`), ""].join("\n"));
    app = await startApp();
  });
  after(async () => { await closeApp(app); });

  const openedLines = () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);

  it("refuses anything but mailto:, tel:, http:// and https:// links", async () => {
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>",
      "tarsel://localhost/index.html", " https://example.invalid/", "https://example.invalid/\nx"]) {
      for (const [cmd, arg] of [["plugin:opener|open_url", "url"], ["plugin:shell|open", "path"]] as const) {
        const outcome = await invokeInPage(app!.browser, cmd, { [arg]: url });
        assert.equal(outcome.ok, false, `${cmd} ${url}`);
        assert.ok(String((outcome as { message: unknown }).message).startsWith(`${cmd} refused ${JSON.stringify(url)}`),
          String((outcome as { message: unknown }).message));
      }
    }
    assert.deepEqual(openedLines(), []);
  });

  it("hands allowed links to the user's handler, or to a named application, as they were given", async () => {
    for (const url of ["https://example.invalid/a?b=1&c=%20#top", "mailto:dev@example.invalid?subject=Hi"]) {
      assert.deepEqual(await invokeInPage(app!.browser, "plugin:opener|open_url", { url }), { ok: true, value: null });
    }
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:shell|open", { path: "HTTP://example.invalid/Up" }),
      { ok: true, value: null });
    // tel: has no default handler here: it goes to the application the page names.
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:opener|open_url",
      { url: "tel:+1-555-0100", with: "tarsel-e2e-handler" }), { ok: true, value: null });
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:opener|open_url",
      { url: "tel:+1-555-0100", with: "no-such-app" }),
      { ok: false, message: 'plugin:opener|open_url: no installed application is called "no-such-app"' });
    await waitFor("the handler to run four times", () => openedLines().length === 4);
    assert.deepEqual(openedLines().sort(), ["http://example.invalid/Up", "https://example.invalid/a?b=1&c=%20#top",
      "mailto:dev@example.invalid?subject=Hi", "tel:+1-555-0100"]);
  });

  it("reveals a file by opening its folder when no file manager answers, and refuses a missing one", async () => {
    const item = join(dir, "report.txt");
    writeFileSync(item, "x");
    const before = openedLines().length;
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:opener|reveal_item_in_dir", { path: item }), { ok: true, value: null });
    await waitFor("the folder to be opened", () => openedLines().length === before + 1);
    // GIO hands a local folder to the handler as a path.
    assert.equal(openedLines().at(-1), dir);

    const missing = join(dir, "missing.txt");
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:opener|reveal_item_in_dir", { path: missing }),
      { ok: false, message: `reveal_item_in_dir: no such file or folder: ${JSON.stringify(missing)}` });
  });
});

describe("web content windows", () => {
  let app: RunningApp | undefined;
  let server: Server;
  let origin = "";
  const reports = new Map<string, Array<Record<string, string>>>();

  const report = (page: string) => waitFor(`a report from ${page}`, () => reports.get(page)?.[0], 20000);

  before(async () => {
    server = createServer((req, res) => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      if (req.method === "POST" && url.pathname === "/report") {
        let body = "";
        req.on("data", (d) => { body += d; });
        req.on("end", () => {
          const page = url.searchParams.get("page") ?? "";
          reports.set(page, [...(reports.get(page) ?? []), JSON.parse(body)]);
          res.writeHead(204).end();
        });
        return;
      }
      const page = url.pathname.replace(/^\/|\.html$/g, "");
      // Each page says whether it can see the bridge, then tries to leave the web.
      const script = `
const send = (page, extra) => fetch("/report?page=" + page, { method: "POST", body: JSON.stringify(Object.assign({
  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarsel),
  global: typeof window.__TARSEL_IPC__, href: location.href }, extra || {})) });
send("${page}").then(() => {
  if ("${page}" !== "probe") return;
  location.href = "tarsel://localhost/index.html";
  setTimeout(() => { location.href = "file:///etc/passwd"; }, 300);
  setTimeout(() => send("stayed"), 1500);
});`;
      // A link over the whole page that asks for a new window when clicked.
      const link = '<a href="/second.html" target="_blank" style="position:fixed;inset:0">next</a>';
      res.writeHead(200, { "content-type": "text/html" });
      res.end(`<!doctype html><title>${page}</title><body>${link}<script>${script}</script></body>`);
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    const address = server.address();
    origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
    app = await startApp();
  });
  after(async () => {
    await closeApp(app);
    await new Promise((r) => server.close(() => r(undefined)));
  });

  it("open an http page that cannot reach the bridge and stays on the web", async () => {
    const created = await invokeInPage(app!.browser, "plugin:webview|create_webview_window",
      { label: "probe", options: { url: `${origin}/probe.html`, title: "Probe", width: 640, height: 480 } });
    assert.deepEqual(created, { ok: true, value: null });

    const probe = await report("probe");
    assert.deepEqual(probe, { handler: "undefined", global: "undefined", href: `${origin}/probe.html` });
    // tarsel: and file: navigations were ignored: the same page is still there.
    assert.deepEqual(await report("stayed"), probe);
    // A click on a link to a new window replaces the page in the same window instead.
    const id = await waitFor("the Probe window", () => succeeds("xdotool", ["search", "--name", "^Probe$"])?.trim().split("\n")[0]);
    execFileSync("xdotool", ["mousemove", "--window", id, "100", "100", "click", "1"]);
    assert.deepEqual(await report("second"), { handler: "undefined", global: "undefined", href: `${origin}/second.html` });
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:webview|get_all_webviews"), { ok: true, value: ["main", "probe"] });
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:window|get_all_windows"), { ok: true, value: ["main", "probe"] });
    const size = await invokeInPage(app!.browser, "plugin:webview|webview_size", { label: "probe" });
    assert.deepEqual(size, { ok: true, value: { width: 640, height: 480 } });
  });

  it("refuses other links, the main label, a taken label and unsafe labels", async () => {
    const cases: Array<[Record<string, unknown>, RegExp]> = [
      [{ label: "js", options: { url: "javascript:alert(1)" } }, /^plugin:webview\|create_webview_window refused "javascript:alert\(1\)"/],
      [{ label: "file", options: { url: "file:///etc/passwd" } }, /refused "file:\/\/\/etc\/passwd"/],
      [{ label: "main", options: { url: `${origin}/x.html` } }, /^invalid args `label`.*"main" is the application window/],
      [{ label: "probe", options: { url: `${origin}/x.html` } }, /^a window labelled "probe" is already open$/],
      [{ label: "../x", options: { url: `${origin}/x.html` } }, /^invalid args `label`/],
    ];
    for (const [args, expected] of cases) {
      const outcome = await invokeInPage(app!.browser, "plugin:webview|create_webview_window", args);
      assert.equal(outcome.ok, false, JSON.stringify(args));
      assert.match(String((outcome as { message: unknown }).message), expected);
    }
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:window|destroy", { label: "probe" }), { ok: true, value: null });
    assert.deepEqual(await invokeInPage(app!.browser, "plugin:webview|get_all_webviews"), { ok: true, value: ["main"] });
  });

  it("answer the window and screen queries", async () => {
    const value = async (cmd: string) => {
      const outcome = await invokeInPage(app!.browser, `plugin:window|${cmd}`, { label: "main" });
      assert.equal(outcome.ok, true, `${cmd}: ${JSON.stringify(outcome)}`);
      return (outcome as { value: unknown }).value;
    };
    const screen = { size: { width: 1920, height: 1200 }, position: { x: 0, y: 0 }, scaleFactor: 1 };
    const monitors = (await value("available_monitors")) as Array<Record<string, unknown>>;
    assert.equal(monitors.length, 1);
    assert.deepEqual({ size: monitors[0]!.size, position: monitors[0]!.position, scaleFactor: monitors[0]!.scaleFactor }, screen);
    assert.deepEqual(await value("primary_monitor"), monitors[0]);
    assert.deepEqual(await value("current_monitor"), monitors[0]);
    for (const cmd of ["inner_position", "outer_position", "cursor_position"]) {
      const point = (await value(cmd)) as { x: number; y: number };
      assert.ok(Number.isInteger(point.x) && Number.isInteger(point.y), `${cmd}: ${JSON.stringify(point)}`);
    }
    assert.ok(["light", "dark"].includes((await value("theme")) as string));
    assert.equal(await value("is_always_on_top"), false);
    assert.equal(await value("activity_name"), null);
    assert.equal(await value("scene_identifier"), null);
  });
});

describe("dialogs", () => {
  let app: RunningApp | undefined;
  const dir = tempDir("tarsel-e2e-dialog-");
  before(async () => {
    writeFileSync(join(dir, "a.txt"), "a");
    app = await startApp();
  });
  after(async () => { await closeApp(app); });

  // The dialog is a real GTK window on the test's X server: find it by title, focus it,
  // and press keys as a person would.
  const answerWith = async (title: string, keys: string[]) => {
    const id = await waitFor(`the "${title}" dialog`, () => succeeds("xdotool", ["search", "--name", `^${title}$`])?.trim().split("\n")[0]);
    execFileSync("xdotool", ["windowfocus", "--sync", id]);
    await new Promise((r) => setTimeout(r, 300));
    execFileSync("xdotool", ["key", "--delay", "50", ...keys]);
  };

  it("answer as the keys pressed", async () => {
    const cases: Array<[string, string, Record<string, unknown>, string[], unknown]> = [
      ["open a preselected file", "plugin:dialog|open", { options: { title: "E2E Open", defaultPath: join(dir, "a.txt") } }, ["Return"], join(dir, "a.txt")],
      ["open, several", "plugin:dialog|open", { options: { title: "E2E Many", multiple: true, defaultPath: join(dir, "a.txt") } }, ["Return"], [join(dir, "a.txt")]],
      ["open, cancelled", "plugin:dialog|open", { options: { title: "E2E Cancel", filters: [{ name: "Text", extensions: ["txt"] }] } }, ["Escape"], null],
      ["save under the default name", "plugin:dialog|save", { options: { title: "E2E Save", defaultPath: join(dir, "new.txt") } }, ["Return"], join(dir, "new.txt")],
      ["a message", "plugin:dialog|message", { message: "Saved.", title: "E2E Message" }, ["Return"], true],
      ["a confirmation, declined", "plugin:dialog|message", { message: "Delete?", title: "E2E Confirm", kind: "warning", cancelLabel: "Keep" }, ["Escape"], false],
    ];
    for (const [what, cmd, args, keys, expected] of cases) {
      await startCall(app!.browser, cmd, args);
      const title = (args.title ?? (args.options as { title: string }).title) as string;
      await answerWith(title, keys);
      assert.deepEqual(await callOutcome(app!.browser), { ok: true, value: expected }, what);
    }
  });
});

// Runs last: the application here is started without WebDriver, so that its exit status
// is seen, and no other instance may be running.
describe("the process", () => {
  let server: Server;
  const visits: string[] = [];

  before(async () => {
    // The first visit restarts the application, the second ends it with status 7.
    server = createServer((req, res) => {
      if (req.url === "/next") {
        visits.push(new Date().toISOString());
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify(visits.length === 1 ? ["plugin:process|restart", {}] : ["plugin:process|exit", { code: 7 }]));
        return;
      }
      res.writeHead(200, { "content-type": "text/html" });
      res.end(`<!doctype html><title>process</title><script>
fetch("/next").then((r) => r.json()).then(([cmd, args]) => window.__TARSEL_IPC__.invoke(cmd, args));
</script>`);
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  });
  after(async () => { await new Promise((r) => server.close(() => r(undefined))); });

  it("restarts with the same arguments as the running instance, then exits with the page's code", async () => {
    const address = server.address();
    const port = typeof address === "object" && address ? address.port : 0;
    const cwd = tempDir("tarsel-e2e-process-");
    const child = spawn(BINARY, [`--dev-url=http://127.0.0.1:${port}/`, `--e2e-instance=${randomUUID()}`], {
      cwd, stdio: ["ignore", "ignore", "pipe"],
    });
    let log = "";
    child.stderr?.on("data", (d: Buffer) => { log += d.toString(); });
    const status = await new Promise<number | null>((resolve) => {
      const timer = setTimeout(() => { child.kill("SIGKILL"); resolve(null); }, 60000);
      child.on("exit", (code) => { clearTimeout(timer); resolve(code); });
    });
    assert.equal(status, 7, log);
    assert.equal(visits.length, 2, log);
    assert.match(log, /\[process\] restarting /);
    // The new start was the running instance, not a second launch handed to the old one.
    assert.doesNotMatch(log, /second launch/);
  });
});
