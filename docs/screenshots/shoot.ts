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
