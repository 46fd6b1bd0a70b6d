// The browser sign-in round trip against a real platform service: the app opens the login
// page in the desktop's browser, the user signs in there, and the service's link comes back
// through a second launch of the app.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { execFileSync } from "node:child_process";

import { BINARY, startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { installLinkRecorder } from "../support/desktop.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import { filesContaining, secretToolLookup } from "../support/secrets.ts";
import { emptyHome } from "../support/workspace.ts";

const EMAIL = "grace@example.test";
// The password platformService.ts gives every account it creates.
const PASSWORD = "a long passphrase";

const unescapeHtml = (s: string) =>
  s.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");

/** Signs in on the service's login page as a browser would; returns where it sends the browser. */
async function signInOnLoginPage(loginUrl: string, origin: string): Promise<string> {
  const page = await fetch(loginUrl);
  assert.equal(page.status, 200, await page.clone().text());
  const html = await page.text();
  const form = /<form method="post" action="\/login">([\s\S]*?)<\/form>/.exec(html)?.[1];
  assert.ok(form, html);
  const fields = new URLSearchParams();
  for (const [, name, value] of form.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)) {
    fields.set(name!, unescapeHtml(value!));
  }
  fields.set("email", EMAIL);
  fields.set("password", PASSWORD);
  const reply = await fetch(`${origin}/login`, {
    method: "POST", redirect: "manual", body: fields,
    headers: { Origin: origin, Cookie: page.headers.getSetCookie().map((c) => c.split(";")[0]).join("; ") },
  });
  assert.equal(reply.status, 303, await reply.text());
  return reply.headers.get("location") ?? "";
}

const dotTitle = async (b: Browser) => (await b.$(".connection-dot")).getAttribute("title");

describe("signing in through the browser", () => {
  let service: PlatformService;
  let app: RunningApp;
  const home = emptyHome();
  const openedUrls = installLinkRecorder(home);
  const saved = { origin: process.env.TARSEL_PLATFORM_ORIGIN, console: process.env.TARSEL_CONSOLE };

  before(async () => {
    service = await startPlatformService();
    service.createUserWithKey(EMAIL, 3400);
    process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
    // The page's warnings go to the log, where the refusals are looked for.
    process.env.TARSEL_CONSOLE = "1";
    app = await startApp([], { home });
  });

  after(async () => {
    await app?.close();
    service?.stop();
    for (const [name, value] of [["TARSEL_PLATFORM_ORIGIN", saved.origin], ["TARSEL_CONSOLE", saved.console]] as const) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  });

  /** Clicks "Connect to Tarsel" and returns the login address the desktop's browser got. */
  async function connect(b: Browser): Promise<string> {
    const before = openedUrls().length;
    if (!(await (await b.$('[role="dialog"][aria-label="Settings"]')).isExisting())) {
      await (await b.$('button[aria-label="Settings"]')).click();
    }
    await (await b.$("button=Platform Connection")).click();
    await (await b.$("button=Connect to Tarsel")).click();
    return waitFor("the login page to reach the browser", () => openedUrls()[before]);
  }

  /** Opens `link` the way the desktop does: a second launch of the application. */
  const launchWith = (link: string) =>
    execFileSync(BINARY, [link], { env: { ...process.env, HOME: home }, encoding: "utf8", timeout: 20000 });

  it("connects with the token the service hands back, keeping it only in the secret service", async () => {
    const b = app.browser;
    await (await b.$("h1=Tarsel")).waitForDisplayed();
    assert.equal(await dotTitle(b), "Not connected");

    const loginUrl = await connect(b);
    assert.match(loginUrl, new RegExp(`^${service.origin}/login\\?redirect=tarselspace%3A%2F%2Fauth&state=[0-9a-f]{32}$`));
    const link = await signInOnLoginPage(loginUrl, service.origin);
    const sent = new URL(link.replace(/^tarselspace:\/\//, "https://x/"));
    assert.ok(link.startsWith("tarselspace://auth?token="), link);
    assert.equal(sent.searchParams.get("state"), new URL(loginUrl).searchParams.get("state"));
    const token = sent.searchParams.get("token")!;

    launchWith(link);
    await waitFor("the dot to turn connected", async () => (await dotTitle(b)) === "Connected to Tarsel");
    await (await b.$(".credits-pill")).waitForDisplayed();
    assert.match(String(await (await b.$(".credits-pill")).getAttribute("title")), /^3,?400 credits · /);
    await waitFor("the token in the secret service", () => secretToolLookup() === token);

    // Let WebKit flush whatever it keeps on disk before looking for the token there.
    await b.execute(() => localStorage.setItem("tarsel.e2e.flush", "1"));
    assert.deepEqual(await b.execute((t: string) =>
      Object.keys(localStorage).filter((k) => localStorage.getItem(k)?.includes(t)), token), []);
    assert.deepEqual(filesContaining(home, token), []);
    assert.ok(!app.log().includes(token), "the token reached the log");
  });

  it("ignores a link whose state is not the pending one, and still takes the right one after it", async () => {
    const b = app.browser;
    await (await b.$("button=Disconnect")).click();
    await waitFor("the dot to turn off", async () => (await dotTitle(b)) === "Not connected");
    await waitFor("the token gone from the secret service", () => secretToolLookup() === null);

    const loginUrl = await connect(b);
    const link = await signInOnLoginPage(loginUrl.replace(/state=[0-9a-f]+/, `state=${"0".repeat(32)}`), service.origin);
    launchWith(link);
    await waitFor("the refusal in the log",
      () => app.log().includes("[auth] deep-link state mismatch — ignoring token"));
    assert.equal(await dotTitle(b), "Not connected");
    assert.equal(await (await b.$(".credits-pill")).isExisting(), false);
    assert.equal(secretToolLookup(), null);

    launchWith(await signInOnLoginPage(loginUrl, service.origin));
    await waitFor("the dot to turn connected", async () => (await dotTitle(b)) === "Connected to Tarsel");
  });

  it("connects when the link starts the application, from the sign-in it had pending when it quit", async () => {
    const b = app.browser;
    await (await b.$("button=Disconnect")).click();
    await waitFor("the dot to turn off", async () => (await dotTitle(b)) === "Not connected");
    const link = await signInOnLoginPage(await connect(b), service.origin);
    await app.close();
    // The link must start an instance of its own, not reach the one that is quitting.
    await waitFor("the application to exit", () => app.pids().length === 0);

    app = await startApp([link], { home });
    await (await app.browser.$("h1=Tarsel")).waitForDisplayed();
    await waitFor("the dot to turn connected", async () => (await dotTitle(app.browser)) === "Connected to Tarsel");
    await (await app.browser.$(".credits-pill")).waitForDisplayed();
  });
});
