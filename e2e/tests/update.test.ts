// Updating itself: the installed app checks a real platform service, downloads a newer
// build signed with the release key, switches its installation to it and restarts into
// it; a package with a bad signature is refused and the old version keeps working.
import assert from "node:assert/strict";
import {
  appendFileSync, copyFileSync, existsSync, mkdirSync, readdirSync, readlinkSync, realpathSync, statSync, writeFileSync,
} from "node:fs";
import { basename, join } from "node:path";
import { after, before, describe, it } from "node:test";

import { invokeInPage, startApp, tempDir, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import {
  buildVersion, bumped, installUserLocal, makeKeyPair, makeUpdatePackage, signPackage, stampedBinary,
} from "../support/releases.ts";

const ARCH = process.arch === "arm64" ? "aarch64" : "x86_64";
const OLD = buildVersion();
const NEW = bumped(OLD);
const BAD = bumped(OLD, 2);

type ProgressEvent = { event: string; data: { contentLength?: number | null; chunkLength?: number } | null };

/** Records the updater's download progress events inside the page. */
const recordProgress = (b: Browser) => b.execute(() => {
  const w = window as unknown as { __progress: unknown[]; __TARSEL_IPC__: { listen(e: string, h: (p: unknown) => void): void } };
  w.__progress = [];
  w.__TARSEL_IPC__.listen("updater://download-progress", (p) => w.__progress.push(p));
});
const progressEvents = (b: Browser) =>
  b.execute(() => (window as unknown as { __progress: unknown[] }).__progress) as Promise<ProgressEvent[]>;

const text = async (b: Browser) => (await (await b.$(".update-banner")).getText()).replace(/\s+/g, " ");

describe("updating the installed app", () => {
  let service: PlatformService;
  let keys: { secretKey: string; setting: string };
  let oldBinary: Buffer;
  let running: RunningApp | undefined;
  const work = tempDir("tarsel-e2e-update-");

  /** Publishes `file` as `version` on the service: with `signature` in its manifest, or
   * else with its signature file beside it on the download page. */
  const publish = (file: string, version: string, signature?: string) => {
    mkdirSync(join(service.data, "downloads"), { recursive: true });
    mkdirSync(join(service.data, "updates"), { recursive: true });
    copyFileSync(file, join(service.data, "downloads", basename(file)));
    if (signature === undefined) copyFileSync(`${file}.minisig`, join(service.data, "downloads", `${basename(file)}.minisig`));
    writeFileSync(join(service.data, "updates", `linux-${ARCH}.json`), JSON.stringify({
      version, url: `/download/${basename(file)}`, notes: "Test release", ...(signature === undefined ? {} : { signature }),
    }));
  };

  before(async () => {
    service = await startPlatformService();
    process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
    keys = makeKeyPair(work);
    oldBinary = stampedBinary({ updaterKey: keys.setting });
  });
  after(async () => {
    await running?.close();
    service.stop();
    delete process.env.TARSEL_PLATFORM_ORIGIN;
  });

  it("installs a signed newer build with progress and restarts into it", async () => {
    const dir = tempDir("tarsel-e2e-update-good-");
    const root = join(dir, "lib", "tarselspace");
    const program = installUserLocal(root, oldBinary, OLD);
    const pkg = makeUpdatePackage(dir, stampedBinary({ updaterKey: keys.setting, version: NEW }), NEW);
    signPackage(keys.secretKey, pkg);
    publish(pkg, NEW);

    running = await startApp([], { home: tempDir("tarsel-e2e-update-home-"), binary: program });
    const b = running.browser;
    await waitFor("the update banner", async () => (await text(b).catch(() => "")).includes(`Tarsel ${NEW} is available.`), 30000);
    await recordProgress(b);
    await (await b.$("button=Update and restart")).click();
    await (await b.$("button=Restart to update")).waitForDisplayed({ timeout: 60000 });

    // The download reported its size and every byte of it.
    const events = await progressEvents(b);
    const size = statSync(pkg).size;
    assert.equal(events[0]?.event, "Started");
    assert.equal(events[0]?.data?.contentLength, size);
    assert.equal(events.filter((e) => e.event === "Progress").reduce((n, e) => n + (e.data?.chunkLength ?? 0), 0), size);
    assert.equal(events.at(-1)?.event, "Finished");
    // The installation now points at the new version; the running one is still there.
    assert.equal(readlinkSync(join(root, "current")), join("versions", NEW));
    assert.deepEqual(readdirSync(join(root, "versions")).sort(), [OLD, NEW].sort());

    // The driver may lose the application while the click that restarts it is answered.
    await (await b.$("button=Restart to update")).click().catch(() => {});
    await waitFor("the restart into the new version", () => running!.log().includes(`[process] restarting ${join(realpathSync(root), "current", "bin", "tarsel")}`), 30000);
    await waitFor("the new version to run", () =>
      running!.pids().some((pid) => {
        try {
          return realpathSync(`/proc/${pid}/exe`) === join(realpathSync(root), "versions", NEW, "bin", "tarsel");
        } catch {
          return false;
        }
      }), 30000);
    await running.close();

    running = await startApp([], { home: tempDir("tarsel-e2e-update-home-"), binary: program });
    assert.deepEqual(await invokeInPage(running.browser, "plugin:app|version"), { ok: true, value: NEW });
    // Nothing newer is on offer now.
    assert.deepEqual(await invokeInPage(running.browser, "plugin:updater|check", {}), { ok: true, value: null });
    await running.close();
    running = undefined;
  });

  it("refuses a package whose signature does not hold, and the old version still starts", async () => {
    await running?.close();
    const dir = tempDir("tarsel-e2e-update-bad-");
    const root = join(dir, "lib", "tarselspace");
    const program = installUserLocal(root, oldBinary, OLD);
    const pkg = makeUpdatePackage(dir, stampedBinary({ updaterKey: keys.setting, version: BAD }), BAD);
    const signature = signPackage(keys.secretKey, pkg);
    // The package changed after it was signed: one more byte at its end.
    appendFileSync(pkg, Buffer.from([0]));
    publish(pkg, BAD, signature);

    running = await startApp([], { home: tempDir("tarsel-e2e-update-home-"), binary: program });
    const b = running.browser;
    await waitFor("the update banner", async () => (await text(b).catch(() => "")).includes(`Tarsel ${BAD} is available.`), 30000);
    await (await b.$("button=Update and restart")).click();
    await waitFor("the failure", async () => (await text(b)).includes("Update failed."), 60000);
    assert.ok(await (await b.$("button=Update and restart")).isEnabled());
    assert.match(running.log(), new RegExp(`\\[updater\\] refused the package of ${BAD}: the package does not match its signature`));
    assert.equal(readlinkSync(join(root, "current")), join("versions", OLD));
    assert.deepEqual(readdirSync(root).sort(), ["current", "versions"]);
    assert.deepEqual(readdirSync(join(root, "versions")), [OLD]);
    await running.close();

    running = await startApp([], { home: tempDir("tarsel-e2e-update-home-"), binary: program });
    assert.deepEqual(await invokeInPage(running.browser, "plugin:app|version"), { ok: true, value: OLD });
    await running.close();
    running = undefined;
    assert.ok(!existsSync(join(root, "versions", BAD)));
  });
});
