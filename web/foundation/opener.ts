// Hands links and files to the desktop's own applications.
import { invoke } from "./ipc";

/**
 * Opens a mailto:, tel:, http:// or https:// link with its handler (or the installed
 * application `openWith`, by desktop id or program name). Other links are refused.
 */
export async function openUrl(url: string, openWith?: string): Promise<void> {
  await invoke<null>("plugin:opener|open_url", { url, with: openWith });
}

/** Shows files or folders selected in the file manager (absolute paths that exist). */
export async function revealItemInDir(path: string | string[]): Promise<void> {
  await invoke<null>(
    "plugin:opener|reveal_item_in_dir",
    Array.isArray(path) ? { paths: path } : { path },
  );
}
