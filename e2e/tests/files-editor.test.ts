import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { emptyHome } from "../support/workspace.ts";

// The working folder in the file tree, quick open, the code editor saving to and following
// the disk, and a file dragged from the tree onto a terminal.

/** Every file under `dir` with its content and modification time. */
function snapshot(dir: string): Map<string, string> {
  const files = new Map<string, string>();
  const walk = (folder: string): void => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else files.set(path, `${statSync(path).mtimeMs} ${readFileSync(path, "utf8")}`);
    }
  };
  walk(dir);
  return files;
}

function treeRows(browser: Browser): Promise<string[]> {
  return browser.execute(() =>
    [...document.querySelectorAll('[role="treeitem"]')].map((row) => row.getAttribute("data-path") ?? ""));
}

/** The text the code editor shows (its spaces are non-breaking in the page). */
function editorText(browser: Browser): Promise<string> {
  return browser.execute(() =>
    (document.querySelector(".monaco-editor .view-lines")?.textContent ?? "").replace(/\u00a0/g, " "));
}

function terminalText(browser: Browser): Promise<string> {
  return browser.execute(() => document.querySelector(".xterm-rows")?.textContent ?? "");
}

describe("files and the editor", () => {
  let app: RunningApp;
  let dir: string;
  before(async () => {
    const home = emptyHome();
    dir = join(home, "project");
    mkdirSync(join(dir, "src"), { recursive: true });
    mkdirSync(join(dir, "build"));
    writeFileSync(join(dir, ".gitignore"), "*.log\n!keep.log\nbuild/\n");
    writeFileSync(join(dir, "debug.log"), "noise\n");
    writeFileSync(join(dir, "keep.log"), "kept\n");
    writeFileSync(join(dir, "fb.txt"), "first line\n");
    writeFileSync(join(dir, "my file.txt"), "spaced\n");
    writeFileSync(join(dir, "src", "main.ts"), "export const answer = 42;\n");
    mkdirSync(join(dir, "src", "foo"));
    writeFileSync(join(dir, "src", "foo", "bar.txt"), "deeper\n");
    app = await startApp([dir], { home });
  });
  after(() => app?.close());

  it("lists the working folder in the tree, hiding what .gitignore lists, one folder per expansion", async () => {
    const b = app.browser;
    await waitFor("the root listing", async () => (await treeRows(b)).includes(join(dir, "fb.txt")), 20000);
    assert.deepEqual(await treeRows(b), [
      dir,
      join(dir, "src"),
      join(dir, ".gitignore"),
      join(dir, "fb.txt"),
      join(dir, "keep.log"),
      join(dir, "my file.txt"),
    ]);
    await (await b.$(`[role="treeitem"][data-path="${join(dir, "src")}"]`)).click();
    await waitFor("the src listing", async () => (await treeRows(b)).includes(join(dir, "src", "main.ts")));
    // Its sub-folder is listed, but not opened.
    assert.ok((await treeRows(b)).includes(join(dir, "src", "foo")));
    assert.ok(!(await treeRows(b)).includes(join(dir, "src", "foo", "bar.txt")));
  });

  it("opens a file through quick open and saves an edit from the keyboard, changing nothing else", async () => {
    const b = app.browser;
    // Notes every web worker the page starts and its first answer, and every warning.
    await b.execute(() => {
      const w = window as unknown as { __notes: string[] };
      w.__notes = [];
      const warn = console.warn.bind(console);
      console.warn = (...args: unknown[]) => { w.__notes.push(`warning ${args.join(" ")}`); warn(...args); };
      window.Worker = class extends window.Worker {
        constructor(url: string | URL, options?: WorkerOptions) {
          super(url, options);
          w.__notes.push(`worker ${String(url)}`);
          this.addEventListener("message", () => w.__notes.push("worker answered"), { once: true });
        }
      };
    });
    await (await b.$('button[aria-label="Editor"]')).click();
    await (await b.$(".hv-editor-empty")).waitForExist({ timeout: 5000 });
    // Quick open does not take the key from a terminal or a field: focus the tree.
    await (await b.$(".hv-tree-title")).click();
    await b.keys(["Control", "p"]);
    const field = await b.$(".hv-quick-open-field");
    await field.waitForExist({ timeout: 5000 });
    await waitFor("the file list", async () => (await b.$$(".hv-quick-open-row")).length > 0);
    await b.keys(["f"]);
    await b.keys(["b"]);
    await waitFor("fb.txt ranked first", async () =>
      (await b.execute(() => document.querySelector(".hv-quick-open-row .hv-quick-open-name")?.textContent)) ===
        "fb.txt");
    await b.keys(["Enter"]);
    await waitFor("the editor on fb.txt", async () => (await editorText(b)).includes("first line"), 20000);
    assert.equal(await b.$(".hv-quick-open").isExisting(), false);

    const before = snapshot(dir);
    await (await b.$(".monaco-editor .view-lines")).click();
    await b.keys(["Control", "Home"]);
    for (const ch of "new ") await b.keys([ch]);
    await waitFor("the dirty dot", () => b.$(".hv-editor-dirty").isExisting());
    const target = join(dir, "fb.txt");
    assert.equal(readFileSync(target, "utf8"), "first line\n");
    await b.keys(["Control", "s"]);
    await waitFor("the save", () => readFileSync(target, "utf8") === "new first line\n");
    await waitFor("the clean tab", async () => !(await b.$(".hv-editor-dirty").isExisting()));
    // The editor's worker runs beside the page, from the page's own files.
    const notes = () => b.execute(() => (window as unknown as { __notes: string[] }).__notes);
    await waitFor("the editor worker's answer", async () => (await notes()).includes("worker answered"));
    const seen = await notes();
    assert.ok(seen.some((note) => /^worker \/assets\/editor\.worker-[\w-]+\.js$/.test(note)), seen.join("\n"));
    assert.deepEqual(seen.filter((note) => note.startsWith("warning")), []);
    const afterSave = snapshot(dir);
    afterSave.delete(target);
    before.delete(target);
    assert.deepEqual(afterSave, before);
  });

  it("shows a change made on disk in the clean editor", async () => {
    const b = app.browser;
    // Past the moment in which the save's own change event is ignored.
    await new Promise((r) => setTimeout(r, 600));
    writeFileSync(join(dir, "fb.txt"), "written by an agent\n");
    await waitFor("the new text", async () => (await editorText(b)).includes("written by an agent"));
  });

  it("types a file dragged from the tree onto a terminal as its quoted path", async () => {
    const b = app.browser;
    await waitFor("the shell prompt", async () => (await terminalText(b)).includes("$"), 20000);
    const path = join(dir, "my file.txt");
    // WebKitWebDriver cannot perform a native drag and drop: the page gets the same events
    // with one DataTransfer, filled by the tree's own dragstart handler. (A DataTransfer
    // made by the page keeps no drag effect, so the copy effect is not seen here.)
    const carried = await b.execute((p: string) => {
      const row = document.querySelector(`[role="treeitem"][data-path="${p}"]`)!;
      const terminal = document.querySelector(".hv-terminal")!;
      const data = new DataTransfer();
      row.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: data }));
      terminal.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data }));
      terminal.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
      return { plain: data.getData("text/plain"), uri: data.getData("text/uri-list") };
    }, path);
    assert.equal(carried.plain, path);
    assert.equal(carried.uri, `file://${path.split("/").map(encodeURIComponent).join("/")}`);
    await waitFor("the quoted path in the terminal", async () => (await terminalText(b)).includes(`"${path}"`));
  });

  it("still keeps file: addresses away from the page that may start workers", async () => {
    const outcome = await app.browser.executeAsync((path: string, done: (r: string[]) => void) => {
      const results: string[] = [];
      const xhr = new XMLHttpRequest();
      try {
        xhr.open("GET", `file://${path}`, false);
        xhr.send();
        results.push(`xhr read ${xhr.responseText}`);
      } catch {
        results.push("xhr refused");
      }
      fetch(`file://${path}`).then((r) => r.text()).then(
        (text) => done([...results, `fetch read ${text}`]),
        () => done([...results, "fetch refused"]));
    }, join(dir, "keep.log"));
    assert.deepEqual(outcome, ["xhr refused", "fetch refused"]);
  });

  it("asks before the window closes over unsaved changes, and closes on yes", async () => {
    const b = app.browser;
    await (await b.$(".monaco-editor .view-lines")).click();
    await b.keys(["x"]);
    await waitFor("the dirty dot", () => b.$(".hv-editor-dirty").isExisting());
    // The guard starts listening once something is unsaved; let that call land first.
    await waitFor("a round trip", async () => (await invokeInPage(b, "plugin:window|title")).ok);
    const question = async () => {
      await invokeInPage(b, "plugin:window|close").catch(() => undefined);
      return waitFor("the question", () => b.getAlertText().catch(() => undefined));
    };
    assert.equal(await question(), 'Unsaved changes in "fb.txt". Close without saving?');
    await b.dismissAlert();
    assert.deepEqual(await invokeInPage(b, "plugin:window|title"), { ok: true, value: "Tarsel" });
    await question();
    await b.acceptAlert();
    await waitFor("the application to exit", () => app.pids().length === 0, 10000);
  });
});
