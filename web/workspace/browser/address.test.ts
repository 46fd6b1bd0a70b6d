import { describe, expect, it } from "vitest";

import { normaliseAddress, START_PAGE } from "./address";

describe("normaliseAddress", () => {
  it.each([
    ["localhost:5173", "http://localhost:5173"],
    ["LOCALHOST", "http://LOCALHOST"],
    ["localhost/app?x=1", "http://localhost/app?x=1"],
    ["192.168.1.20:8080/app", "http://192.168.1.20:8080/app"],
    ["127.0.0.1", "http://127.0.0.1"],
    ["docs.example", "https://docs.example"],
    ["example.org/guide", "https://example.org/guide"],
    // Host and port wins over the dot: dev hosts speak plain HTTP.
    ["api.local:8080", "http://api.local:8080"],
    ["my_box:3000/", "http://my_box:3000/"],
    ["HTTPS://Example.org/A", "HTTPS://Example.org/A"],
    ["http://localhost:3000/", "http://localhost:3000/"],
    ["  localhost:5173  ", "http://localhost:5173"],
    ["my search words", "https://duckduckgo.com/?q=my%20search%20words"],
    ["a&b=c?#", "https://duckduckgo.com/?q=a%26b%3Dc%3F%23"],
    ["app.localhost:5173", "http://app.localhost:5173"],
    ["localhost.dev.test/x", "http://localhost.dev.test/x"],
    // Not web addresses: searched for, never loaded.
    ["javascript:alert(1)", "https://duckduckgo.com/?q=javascript%3Aalert(1)"],
    ["file:///etc/passwd", "https://duckduckgo.com/?q=file%3A%2F%2F%2Fetc%2Fpasswd"],
    ["tarsel:start", "https://duckduckgo.com/?q=tarsel%3Astart"],
    ["1.2.3", "https://duckduckgo.com/?q=1.2.3"],
  ])("%j → %s", (typed, address) => {
    expect(normaliseAddress(typed)).toBe(address);
  });

  it.each(["", "   \t"])("%j is the start page", (typed) => {
    expect(normaliseAddress(typed)).toBe(START_PAGE);
  });
});
