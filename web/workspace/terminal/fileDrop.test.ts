import { describe, expect, it } from "vitest";

import type { ShellKind } from "../../agents/agentLaunch";
import { type DroppedData, droppedText, typedDrop } from "./fileDrop";

describe("droppedText", () => {
  it.each<[string, DroppedData, string | null]>([
    [
      "a Finder file, percent-decoded",
      { uriList: "file:///Users/me/My%20Shots/a%C3%A9.png\r\n", plain: "ignored" },
      "/Users/me/My Shots/aé.png",
    ],
    ["comments and blank lines skipped", { uriList: "# Finder\r\n\r\nfile:///tmp/x" }, "/tmp/x"],
    ["a drive letter loses its leading slash", { uriList: "file:///C:/Users/a" }, "C:/Users/a"],
    ["localhost as the host", { uriList: "file://localhost/etc/hosts" }, "/etc/hosts"],
    ["another host kept", { uriList: "file://server/share/a" }, "//server/share/a"],
    ["a broken escape kept as written", { uriList: "file:///tmp/100%25%zz" }, "/tmp/100%%zz"],
    ["a web link as it is", { uriList: "https://example.com/a b" }, "https://example.com/a b"],
    ["plain text trimmed", { uriList: "# only a comment", plain: "  npm test \n" }, "npm test"],
    ["the first file's path last", { plain: "   ", filePath: "/tmp/f.txt" }, "/tmp/f.txt"],
    ["nothing usable", { uriList: "", plain: "", filePath: "" }, null],
    ["missing data", {}, null],
  ])("%s", (_, data, text) => {
    expect(droppedText(data)).toBe(text);
  });
});

describe("typedDrop", () => {
  it.each<[string, ShellKind, string]>([
    ["/Users/me/My File.png", "posix", '"/Users/me/My File.png"'],
    ["/tmp/plain.txt", "posix", "/tmp/plain.txt"],
    ["/tmp/a(1).txt", "posix", '"/tmp/a(1).txt"'],
    ["/tmp/it's here", "posix", `"/tmp/it's here"`],
    ["/tmp/$(rm -rf ~).png", "posix", "'/tmp/$(rm -rf ~).png'"],
    ["/tmp/`id`'s", "posix", "'/tmp/`id`'\\''s'"],
    ["two\nlines\r\nhere", "posix", '"two lines here"'],
    ["esc\x1b[2Jape", "posix", '"esc[2Jape"'],
    ["C:\\My Files\\a.png", "powershell", '"C:\\My Files\\a.png"'],
    ["C:\\a $b.png", "powershell", "'C:\\a $b.png'"],
    ["C:\\My Files\\a.png", "cmd", '"C:\\My Files\\a.png"'],
    ["C:\\plain\\a.png", "cmd", "C:\\plain\\a.png"],
  ])("%j in a %s shell types %s", (text, kind, typed) => {
    expect(typedDrop(text, kind)).toBe(typed);
  });
});
