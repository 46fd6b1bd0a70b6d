import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge } from "./fakeBridge";
import { originOf, PLATFORM_ORIGIN, platformHost } from "./platformOrigin";

describe("platform origin", () => {
  it.each<[unknown, string | null]>([
    ["https://platform.example.test:8443/", "https://platform.example.test:8443"],
    [" http://127.0.0.1:4100/app ", "http://127.0.0.1:4100"],
    ["ftp://platform.example.test", null],
    ["javascript:alert(1)", null],
    ["platform.example.test", null],
    ["", null],
    [undefined, null],
  ])("%j gives the origin %j", (value, origin) => {
    expect(originOf(value)).toBe(origin);
  });

  it("is an http(s) origin whose host names the service", () => {
    expect(originOf(PLATFORM_ORIGIN)).toBe(PLATFORM_ORIGIN);
    expect(platformHost("https://platform.example.test:8443")).toBe("platform.example.test:8443");
  });
});

describe("the origin the native side runs with", () => {
  beforeEach(() => vi.resetModules());
  afterEach(() => vi.unstubAllGlobals());

  it.each<[string, unknown, string]>([
    ["adopts a loopback service", "http://127.0.0.1:4100", "http://127.0.0.1:4100"],
    ["keeps only the origin", "https://team.example.test:8443/x/", "https://team.example.test:8443"],
    ["ignores what is not an origin", "javascript:alert(1)", "build"],
    ["ignores a non-text answer", 7, "build"],
  ])("%s", async (_, answer, expected) => {
    const fake = installFakeBridge(() => answer);
    const origin = await import("./platformOrigin");
    const built = origin.PLATFORM_ORIGIN;
    const want = expected === "build" ? built : expected;
    await expect(origin.loadPlatformOrigin()).resolves.toBe(want);
    expect(origin.PLATFORM_ORIGIN).toBe(want);
    expect(origin.getPlatformOrigin()).toBe(want);
    expect(origin.platformHost()).toBe(new URL(want).host);
    // Asked once per page.
    await origin.loadPlatformOrigin();
    expect(fake.invoke.mock.calls).toEqual([["platform_origin", undefined]]);
  });

  it("keeps the build setting when the native side cannot answer", async () => {
    installFakeBridge(() => Promise.reject("no such command"));
    const origin = await import("./platformOrigin");
    await expect(origin.loadPlatformOrigin()).resolves.toBe(origin.PLATFORM_ORIGIN);
  });
});
