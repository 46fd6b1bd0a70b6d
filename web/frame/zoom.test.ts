import { describe, expect, it } from "vitest";

import { nextZoom, parseStoredZoom } from "./zoom";

const press = (start: number, keys: string[]) =>
  keys.reduce<number>((zoom, key) => nextZoom(zoom, key) ?? zoom, start);

const steps = (key: string, count: number) => Array<string>(count).fill(key);

describe("nextZoom", () => {
  it.each([
    ["eleven steps in from 1 stop at 2", 1, steps("=", 11), 2],
    ["'+' zooms in like '='", 1, ["+", "+"], 1.2],
    ["no float drift: 1.1 + 0.1 is exactly 1.2", 1.1, ["="], 1.2],
    ["seven steps in and back out return to 1 exactly", 1, [...steps("=", 7), ...steps("-", 7)], 1],
    ["out from 0.5 stays 0.5", 0.5, ["-", "_"], 0.5],
    ["'_' zooms out like '-'", 1, ["_"], 0.9],
    ["0 resets from anywhere", 1.7, ["0"], 1],
    ["an out-of-range start is brought back into range", 3, ["="], 2],
  ])("%s", (_name, start, keys, expected) => {
    expect(press(start, keys)).toBe(expected);
  });

  it.each(["r", "1", "Enter", ""])("is null for %j", (key) => {
    expect(nextZoom(1, key)).toBeNull();
  });
});

describe("parseStoredZoom", () => {
  it.each<[string | null, number]>([
    [null, 1],
    ["abc", 1],
    ["0", 1],
    ["", 1],
    ["1.5", 1.5],
    ["1.25xyz", 1.25],
    ["-3", 0.5],
    ["9", 2],
    ["Infinity", 2],
    ["1.333333", 1.33],
  ])("%j gives %d", (text, zoom) => {
    expect(parseStoredZoom(text)).toBe(zoom);
  });
});
