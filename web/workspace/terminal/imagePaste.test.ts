import { describe, expect, it, vi } from "vitest";

import {
  findPastedImage,
  type ImageBlob,
  type ImagePasteDeps,
  MAX_PASTED_IMAGE_BYTES,
  pasteImage,
  type PastedItem,
} from "./imagePaste";

const MB = 1024 * 1024;
const NOW = 1_700_000_000_123;

const blob = (size: number): ImageBlob => ({
  size,
  arrayBuffer: vi.fn(async () => new ArrayBuffer(Math.min(size, 8))),
});
const item = (kind: string, type: string, file: ImageBlob | null = blob(10)): PastedItem => ({
  kind,
  type,
  getAsFile: () => file,
});

describe("findPastedImage", () => {
  it.each<[string, PastedItem[], string | null]>([
    ["a PNG", [item("file", "image/png")], "png"],
    ["JPEG as jpg", [item("file", "image/jpeg")], "jpg"],
    ["an image after text", [item("string", "text/plain"), item("file", "image/webp")], "webp"],
    ["a GIF after a PDF", [item("file", "application/pdf"), item("file", "image/gif")], "gif"],
    ["an image type given as a string item", [item("string", "image/png")], null],
    ["an unsupported image", [item("file", "image/tiff")], null],
    ["a file item without its file", [item("file", "image/png", null)], null],
    ["nothing", [], null],
  ])("%s", (_, items, ext) => {
    expect(findPastedImage(items)?.ext ?? null).toBe(ext);
  });

  it("survives a paste without clipboard items", () => {
    expect(findPastedImage(null)).toBeNull();
  });
});

function deps(overrides: Partial<ImagePasteDeps> = {}) {
  const notes: string[] = [];
  const injected: string[] = [];
  const all = {
    note: (text: string) => notes.push(text),
    save: vi.fn(async (name: string) => ({ path: `/home/u/p/.tarsel/${name}` })),
    inject: (text: string) => (injected.push(text), true),
    now: () => NOW,
    ...overrides,
  };
  return { all, notes, injected };
}

describe("pasteImage", () => {
  it("saves the image and types its path without Enter", async () => {
    const d = deps();
    await pasteImage({ blob: blob(3 * MB), ext: "png" }, d.all);
    expect(d.all.save).toHaveBeenCalledWith("paste-1700000000.png", expect.any(Uint8Array));
    expect(d.injected).toEqual(["See the screenshot at /home/u/p/.tarsel/paste-1700000000.png"]);
    expect(d.notes).toEqual([]);
  });

  it.each<[number, string]>([
    [25 * MB, "That image is 25 MB."],
    [MAX_PASTED_IMAGE_BYTES + 1, "That image is 20 MB."],
  ])("refuses an image of %i bytes and sends nothing", async (size, start) => {
    const d = deps();
    const image = blob(size);
    await pasteImage({ blob: image, ext: "png" }, d.all);
    expect(d.notes).toEqual([
      `${start} Pastes over 20 MB are refused; save it and give the agent the path.`,
    ]);
    expect(image.arrayBuffer).not.toHaveBeenCalled();
    expect(d.all.save).not.toHaveBeenCalled();
    expect(d.injected).toEqual([]);
  });

  it.each<[string, Partial<ImagePasteDeps>, string]>([
    [
      "the pane takes no input",
      { inject: () => false },
      "Saved the screenshot to /home/u/p/.tarsel/paste-1700000000.png, but the terminal is " +
        "not ready to receive it.",
    ],
    [
      "the path holds an at sign",
      { save: async () => ({ path: "/home/u/me@work/.tarsel/paste-1.png" }) },
      "Saved the screenshot to /home/u/me@work/.tarsel/paste-1.png, but that path cannot be " +
        "typed safely into the agent. Paste the path yourself.",
    ],
    [
      "saving fails",
      { save: () => Promise.reject("Permission denied") },
      "The screenshot could not be saved: Permission denied",
    ],
  ])("writes a note when %s", async (_, overrides, note) => {
    const d = deps(overrides);
    await pasteImage({ blob: blob(100), ext: "png" }, d.all);
    expect(d.notes).toEqual([note]);
  });
});
