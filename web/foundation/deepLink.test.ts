import { afterEach, describe, expect, it, vi } from "vitest";

import { getCurrent, NEW_URL_EVENT, onOpenUrl } from "./deepLink";
import { installFakeBridge } from "./fakeBridge";
import { signalReady } from "./ipc";

afterEach(() => vi.unstubAllGlobals());

const link = "tarselspace://auth?token=t&state=s";

describe("deep links", () => {
  it.each<[unknown, string[] | null]>([
    [[link], [link]],
    [[link, 7, "tarselspace://b"], [link, "tarselspace://b"]],
    [null, null],
    [[], null],
    ["tarselspace://auth", null],
  ])("get_current answering %j gives %j", async (answer, urls) => {
    const fake = installFakeBridge(() => answer);
    await expect(getCurrent()).resolves.toEqual(urls);
    expect(fake.invoke.mock.calls).toEqual([["plugin:deep-link|get_current", undefined]]);
  });

  it("hands each newly opened list to the handler until unsubscribed", async () => {
    const fake = installFakeBridge();
    await signalReady();
    const seen: string[][] = [];
    const stop = await onOpenUrl((urls) => seen.push(urls));
    fake.emit(NEW_URL_EVENT, [link]);
    fake.emit(NEW_URL_EVENT, "not a list");
    fake.emit(NEW_URL_EVENT, ["tarselspace://a", "tarselspace://b"]);
    stop();
    fake.emit(NEW_URL_EVENT, [link]);
    expect(seen).toEqual([[link], ["tarselspace://a", "tarselspace://b"]]);
    expect(fake.listenerCount(NEW_URL_EVENT)).toBe(0);
  });
});
