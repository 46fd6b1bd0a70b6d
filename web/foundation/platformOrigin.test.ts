import { describe, expect, it } from "vitest";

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
