import { describe, expect, it } from "vitest";

import { fuzzyScore, indexFiles, rankIndexed, relativePath } from "./quickOpen";

const rankFiles = (files: string[], folder: string, query: string) => rankIndexed(indexFiles(files, folder), query);

describe("fuzzyScore", () => {
  it.each([
    ["fb", "fb.txt", 5],
    ["fb", "foo/bar.txt", 4],
    ["abc", "abc", 2 + 3 + 4],
    ["ac", "abc", 4],
    ["ca", "abc", 0],
    ["x", "abc", 0],
    ["aa", "a", 0],
  ])("%j in %j scores %j", (query, text, score) => {
    expect(fuzzyScore(query, text)).toBe(score);
  });
});

describe("rankIndexed", () => {
  const folder = "/p";

  it("ranks a match in the file name above one spread over the path", () => {
    const ranked = rankFiles(["/p/foo/bar.txt", "/p/fb.txt", "/p/other.md"], folder, " FB ");
    expect(ranked.map((item) => item.relative)).toEqual(["fb.txt", "foo/bar.txt"]);
    expect(ranked[0]).toEqual({ path: "/p/fb.txt", name: "fb.txt", relative: "fb.txt" });
  });

  it("keeps the walk's order for equal scores and lists the first 50 for an empty query", () => {
    const files = Array.from({ length: 120 }, (_, i) => `/p/d${i}/same.ts`);
    expect(rankFiles(files, folder, "same").map((item) => item.path)).toEqual(files.slice(0, 50));
    expect(rankFiles(files, folder, "   ").map((item) => item.path)).toEqual(files.slice(0, 50));
  });

  it.each([
    ["/p", "/p/src/a.ts", "src/a.ts"],
    ["/p/", "/p/src/a.ts", "src/a.ts"],
    ["C:\\w", "C:\\w\\a.ts", "a.ts"],
    ["/elsewhere", "/p/a.ts", "p/a.ts"],
  ])("the path of %j below %j is %j", (base, path, relative) => {
    expect(relativePath(base, path)).toBe(relative);
  });
});
