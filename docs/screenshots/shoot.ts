// Takes the README screenshots; run through ./take, not as part of the test suite.
import { it } from "node:test";
import { join } from "node:path";
import { startApp, type Browser } from "../../e2e/support/app.ts";

const OUT = import.meta.dirname;

async function chooseTheme(browser: Browser, name: string): Promise<void> {
  await (await browser.$('button[aria-label="Theme"]')).click();
  await (await browser.$(`[data-theme-name="${name}"]`)).click();
}

// Lets fonts load and the background draw a few frames.
const settle = () => new Promise((r) => setTimeout(r, 1500));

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
