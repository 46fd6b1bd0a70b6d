// Takes the README screenshots; run through ./take, not as part of the test suite.
import { it } from "node:test";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, tempDir, waitFor, type Browser } from "../../e2e/support/app.ts";

const OUT = import.meta.dirname;

async function chooseTheme(browser: Browser, name: string): Promise<void> {
  await (await browser.$('button[aria-label="Theme"]')).click();
  await (await browser.$(`[data-theme-name="${name}"]`)).click();
}

// Lets fonts load and the background draw a few frames.
const settle = (ms = 1500) => new Promise((r) => setTimeout(r, ms));

it("home view in a dark and a light theme", async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await (await b.$("h1=Tarsel")).waitForDisplayed();
    await chooseTheme(b, "Tarsel");
    await settle();
    await b.saveScreenshot(join(OUT, "home-dark.png"));
    await chooseTheme(b, "Paper");
    await settle();
    await b.saveScreenshot(join(OUT, "home-light.png"));
    await chooseTheme(b, "Tarsel");
  } finally {
    await app.close();
  }
});

it("a four-pane workspace running real commands", async () => {
  const home = tempDir("tarsel-shot-");
  writeFileSync(join(home, ".zshrc"), "PS1='%F{cyan}%1~%f $ '\n");
  const project = join(home, "tarsel-demo");
  mkdirSync(join(project, "src"), { recursive: true });
  writeFileSync(join(project, "README.md"), "# tarsel-demo\n");
  writeFileSync(join(project, "src", "main.ts"), "console.log('hello');\n");
  const app = await startApp([], { home });
  try {
    const b = app.browser;
    // One tab of four terminals in the project, restored from a saved session.
    await b.execute((folder: string) => {
      localStorage.setItem("tarsel.settings", JSON.stringify({
        lastTabs: [{ folder, layoutId: "quad", mode: "space", title: "tarsel-demo" }],
        lastActiveTab: 0,
      }));
    }, project);
    await b.refresh();
    await waitFor("four prompts", async () => b.execute(() =>
      [...document.querySelectorAll(".xterm-rows")].filter((r) => r.textContent?.includes("$")).length === 4), 30000);
    const commands = [
      "git init -q && git status --short --branch",
      "ls -la src",
      "for i in 1 2 3; do echo \"step $i\"; sleep 0.2; done",
      "false",
    ];
    const terminals = await b.$$(".xterm");
    for (const [i, command] of commands.entries()) {
      await terminals[i]!.click();
      for (const ch of command) await b.keys([ch]);
      await b.keys(["Enter"]);
    }
    await terminals[0]!.click();
    await settle(2500);
    await b.saveScreenshot(join(OUT, "workspace-quad.png"));
  } finally {
    await app.close();
  }
});

it("the file tree, the editor and the memory graph", async () => {
  const home = tempDir("tarsel-shot-");
  const project = join(home, "tarsel-demo");
  const memory = join(project, ".tarselmemory");
  mkdirSync(join(project, "src"), { recursive: true });
  mkdirSync(memory, { recursive: true });
  writeFileSync(join(project, "README.md"), "# tarsel-demo\n\nA small service and its notes.\n");
  writeFileSync(join(project, "src", "server.ts"), [
    'import { createServer } from "node:http";',
    "",
    "const port = Number(process.env.PORT ?? 5173);",
    "",
    "/** Answers every request with the time it was served. */",
    "export const server = createServer((request, response) => {",
    '  response.setHeader("content-type", "text/plain");',
    "  response.end(`served ${request.url} at ${new Date().toISOString()}\\n`);",
    "});",
    "",
    "server.listen(port, () => console.log(`listening on http://localhost:${port}/`));",
    "",
  ].join("\n"));
  writeFileSync(join(project, "src", "routes.ts"), "export const routes = [\"/\", \"/health\"];\n");
  const notes: Array<[string, string, string[]]> = [
    ["architecture", "Architecture", ["Server", "Routes", "Deployment"]],
    ["server", "Server", ["Routes", "Ports"]],
    ["routes", "Routes", ["Health checks"]],
    ["ports", "Ports", []],
    ["health-checks", "Health checks", ["Deployment"]],
    ["deployment", "Deployment", ["Ports", "Runbook"]],
    ["runbook", "Runbook", ["Health checks"]],
    ["decisions", "Decisions", ["Architecture", "Server"]],
  ];
  for (const [id, title, links] of notes) {
    const body = links.map((link) => `See [[${link}]].`).join("\n");
    writeFileSync(join(memory, `${id}.md`), `---\ntitle: ${title}\ntags: [demo]\nid: ${id}\n---\n${body}\n`);
  }
  const app = await startApp([project], { home });
  try {
    const b = app.browser;
    const railButton = (name: string) => b.$(`nav[aria-label="Rail panels"] button[aria-label="${name}"]`);
    await (await railButton("Editor")).waitForExist({ timeout: 20000 });
    await (await railButton("Editor")).click();
    const srcRow = await b.$(`[role="treeitem"][data-path="${join(project, "src")}"]`);
    await srcRow.waitForExist({ timeout: 20000 });
    await srcRow.click();
    const file = await b.$(`[role="treeitem"][data-path="${join(project, "src", "server.ts")}"]`);
    await file.waitForExist({ timeout: 10000 });
    await file.click();
    await waitFor("the editor", async () => b.execute(() =>
      (document.querySelector(".monaco-editor .view-lines")?.textContent ?? "").includes("createServer")), 20000);
    await settle(2000);
    await b.saveScreenshot(join(OUT, "editor.png"));

    await (await railButton("Memory")).click();
    await waitFor("the notes in the graph", async () => b.execute((count: number) =>
      document.querySelectorAll("[data-note-id]").length === count, notes.length), 15000);
    await waitFor("the layout at rest", async () => b.execute(() =>
      document.querySelector('[data-layout="settled"]') !== null), 60000);
    await settle(1000);
    await b.saveScreenshot(join(OUT, "memory-graph.png"));
  } finally {
    await app.close();
  }
});
