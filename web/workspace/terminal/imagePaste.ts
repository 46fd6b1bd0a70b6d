// Pasting an image into a terminal pane: the image is saved as a file in the working folder
// and its path is typed for the agent to read, since a terminal cannot carry the image.
import { errorMessage } from "../../foundation/ipc";
import { isSafeTypedLine } from "./workFolder";

const IMAGE_EXTENSIONS: Readonly<Record<string, string>> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
};

const MB = 1024 * 1024;
export const MAX_PASTED_IMAGE_BYTES = 20 * MB;

export interface ImageBlob {
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** The part of a clipboard item (`DataTransferItem`) looked at. */
export interface PastedItem {
  readonly kind: string;
  readonly type: string;
  getAsFile(): ImageBlob | null;
}

export interface PastedImage {
  blob: ImageBlob;
  /** "png", "jpg", "gif" or "webp". */
  ext: string;
}

/** The first clipboard item that is a PNG, JPEG, GIF or WebP file; null leaves the paste alone. */
export function findPastedImage(
  items: ArrayLike<PastedItem> | null | undefined,
): PastedImage | null {
  if (!items) return null;
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (!item || item.kind !== "file") continue;
    const ext = IMAGE_EXTENSIONS[String(item.type).toLowerCase()];
    if (!ext) continue;
    const blob = item.getAsFile();
    if (blob) return { blob, ext };
  }
  return null;
}

export interface ImagePasteDeps {
  /** Writes a note on a new line of the pane. */
  note(text: string): void;
  /** Saves into the pane's working folder (`saveIntoWorkFolder`). */
  save(name: string, data: Uint8Array): Promise<{ path: string }>;
  /** Types into the pane without Enter; false when the pane takes no input. */
  inject(text: string): boolean;
  now?: () => number;
}

/** Saves the image and types "See the screenshot at <path>", or explains in a note why not. */
export async function pasteImage(image: PastedImage, deps: ImagePasteDeps): Promise<void> {
  const { size } = image.blob;
  if (size > MAX_PASTED_IMAGE_BYTES) {
    deps.note(
      `That image is ${Math.round(size / MB)} MB. Pastes over 20 MB are refused; ` +
        "save it and give the agent the path.",
    );
    return;
  }
  let path: string;
  try {
    const seconds = Math.floor((deps.now ?? Date.now)() / 1000);
    const bytes = new Uint8Array(await image.blob.arrayBuffer());
    ({ path } = await deps.save(`paste-${seconds}.${image.ext}`, bytes));
  } catch (err) {
    deps.note(`The screenshot could not be saved: ${errorMessage(err)}`);
    return;
  }
  const line = `See the screenshot at ${path.replace(/\r\n|[\r\n]/g, " ")}`;
  if (!isSafeTypedLine(line)) {
    deps.note(
      `Saved the screenshot to ${path}, but that path cannot be typed safely into the agent. ` +
        "Paste the path yourself.",
    );
  } else if (!deps.inject(line)) {
    deps.note(`Saved the screenshot to ${path}, but the terminal is not ready to receive it.`);
  }
}
