// Windows that show web content; they can never call native commands.
import { invoke } from "./ipc";

export interface WebviewWindowOptions {
  /** http:// or https:// only. */
  url: string;
  title?: string;
  width?: number;
  height?: number;
}

/** Opens a window labelled `label`: 1 to 64 of [A-Za-z0-9_-], new, never "main". */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<void> {
  await invoke<null>("plugin:webview|create_webview_window", { label, options });
}

/** The labels of all open windows, the application's own "main" included. */
export function getAllWebviews(): Promise<string[]> {
  return invoke<string[]>("plugin:webview|get_all_webviews");
}
