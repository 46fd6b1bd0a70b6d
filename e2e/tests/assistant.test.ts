import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import { DONE, delta, startScriptedModel, textDelta, thinking, type ScriptedModel } from "../support/scriptedModel.ts";
import { signInWithKey } from "../support/signIn.ts";
import { emptyHome, typeText } from "../support/workspace.ts";

// The assistant and the house model in the real app, through a real platform service whose
// providers are a scripted model server.

const EMAIL = "ada@example.test";
const ASSISTANT = 'section[aria-label="Tarsel Assistant"]';
const OSRIC = 'section[aria-label="Osric"]';

const entries = (b: Browser) =>
  b.execute((panel: string) =>
    [...document.querySelectorAll(`${panel} .hv-assistant-entry`)].map((li) => li.textContent ?? ""), ASSISTANT);

async function ask(b: Browser, panel: string, text: string): Promise<void> {
  await (await b.$(`${panel} textarea`)).click();
  await typeText(b, `${text}\n`);
}

describe("the assistant", () => {
  let model: ScriptedModel;
  let service: PlatformService;
  let app: RunningApp;

  before(async () => {
    model = await startScriptedModel();
    service = await startPlatformService({
      args: ["anthropic", "osric"].flatMap((name) => ["--upstream", `${name}=${model.base}`]),
      env: { TARSEL_HOUSE_KEY_ANTHROPIC: "house-anthropic-key" },
    });
    process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
    const home = emptyHome();
    const dir = join(home, "project");
    mkdirSync(dir);
    app = await startApp([dir], { home });
    await signInWithKey(app.browser, service.createUserWithKey(EMAIL, 50));
  });

  after(async () => {
    await app?.close();
    service?.stop();
    await model?.close();
    delete process.env.TARSEL_PLATFORM_ORIGIN;
  });

  it("asks about the focused terminal and streams the reply with its cost", async () => {
    const b = app.browser;
    const term = await b.$(".xterm");
    await term.waitForExist({ timeout: 15000 });
    await waitFor("the shell prompt", async () =>
      (await b.execute(() => document.querySelector(".xterm-rows")?.textContent ?? "")).includes("$"));
    await term.click();
    await typeText(b, "echo tarsel-$((6*7))-context\n");
    await waitFor("the command's block", async () =>
      (await b.execute(() => [...document.querySelectorAll(".hv-block")].some((el) =>
        el.textContent?.includes("tarsel-42-context")))));

    await (await b.$('button[aria-label="Tarsel Assistant"]')).click();
    await (await (await b.$(ASSISTANT)).$("button=Activate")).click();
    model.queue({
      events: [
        textDelta("You printed "),
        textDelta("tarsel-42-context — "),
        textDelta("all good ✓"),
        'event: message_stop\ndata: {"type":"message_stop"}\n\n',
      ],
    });
    await ask(b, ASSISTANT, "what did I run?");

    await waitFor("the streamed reply", async () =>
      (await entries(b))[1] === "2. Tarsel: You printed tarsel-42-context — all good ✓1 cr");
    assert.equal((await entries(b))[0], "1. You: what did I run?");
    assert.equal(await (await b.$(`${ASSISTANT} .hv-chat-badge`)).getAttribute("title"), "Credits charged");
    const call = model.calls[0];
    assert.equal(call?.path, "/v1/messages");
    assert.equal(call?.headers["x-api-key"], "house-anthropic-key");
    const system = String(call?.body.system);
    assert.match(system, /^# Focused terminal output \(most recent\)\n```\n/);
    assert.ok(system.includes("$ echo tarsel-$((6*7))-context\ntarsel-42-context"), system);
    assert.deepEqual(call?.body.messages, [{ role: "user", content: "what did I run?" }]);
    await waitFor("the credits pill to catch up", async () =>
      /^49 credits/.test(String(await (await b.$(".credits-pill")).getAttribute("title"))));
  });

  it("stops mid-stream, keeping what arrived and closing the upstream call", async () => {
    const b = app.browser;
    model.queue({ events: [textDelta("First part. ")], hold: true });
    await ask(b, ASSISTANT, "and more?");
    await waitFor("the first piece", async () => (await entries(b))[3]?.startsWith("4. Tarsel: First part."));
    assert.ok(await (await b.$(`${ASSISTANT} [data-streaming]`)).isExisting());
    await (await b.$(`${ASSISTANT} button[aria-label="Stop"]`)).click();
    await waitFor("the upstream call to be dropped", () => model.calls[1]?.closedEarly === true, 15000);
    model.release([textDelta("never shown")]);
    assert.ok((await entries(b))[3]?.startsWith("4. Tarsel: First part."));
    assert.ok(!(await entries(b)).join("").includes("never shown"));
    assert.equal(await (await b.$(`${ASSISTANT} [data-streaming]`)).isExisting(), false);
    assert.ok(await (await b.$(`${ASSISTANT} button[aria-label="Send"]`)).isExisting());
  });

  it("shows a stream cut off mid-event as an error, without the charge it gave back", async () => {
    const b = app.browser;
    model.queue({ events: [textDelta("Half ")], cut: 'event: content_block_delta\ndata: {"type":"content_b' });
    await ask(b, ASSISTANT, "once more");
    await waitFor("the error entry", async () =>
      /^6\. Tarsel: ⚠ anthropic broke off its reply: .+\.$/.test((await entries(b))[5] ?? ""), 20000)
      .catch(async (error: unknown) => assert.fail(`${String(error)}: ${JSON.stringify(await entries(b))}`));
  });

  it("tells the user when the credits ran out", async () => {
    const b = app.browser;
    service.setCredits(EMAIL, 0);
    const before = model.calls.length;
    await ask(b, ASSISTANT, "still there?");
    await waitFor("the out-of-credits entry", async () =>
      (await entries(b))[7] ===
        "8. Tarsel: ⚠ Out of credits. Enable BYOK in Settings → BYOK Keys to keep going with your own provider key.");
    assert.equal(model.calls.length, before);
  });

  it("the house model answers after one 503, five seconds later", async () => {
    const b = app.browser;
    await (await b.$('button[aria-label="Osric"]')).click();
    await (await b.$(`${OSRIC} .hv-osric-empty`)).waitForExist();
    model.queue(
      { status: 503, json: { error: { message: "loading model" } } },
      { events: [thinking(2048), delta("Good "), delta("morning."), DONE] },
    );
    const before = model.calls.length;
    await ask(b, OSRIC, "hello");
    await waitFor("Osric's reply", async () =>
      (await b.execute((panel: string) =>
        [...document.querySelectorAll(`${panel} .hv-osric-his .hv-osric-bubble`)].map((el) => el.textContent), OSRIC))
        .includes("Good morning."), 20000);
    const [first, second] = model.calls.slice(before);
    assert.equal(first?.path, "/chat/completions");
    assert.ok(second && first && second.at - first.at >= 4900, `retried after ${second && first ? second.at - first.at : "?"} ms`);
    assert.deepEqual(second?.body, {
      model: "osric",
      stream: true,
      tarsel_tools: true,
      messages: [{ role: "user", content: "/deep hello" }],
    });
  });
});
