// Links of the application's URL scheme that the desktop opened with this application.
import { invoke, listen } from "./ipc";

export const NEW_URL_EVENT = "deep-link://new-url";

function urlList(value: unknown): string[] | null {
  if (!Array.isArray(value)) return null;
  const urls = value.filter((url): url is string => typeof url === "string");
  return urls.length > 0 ? urls : null;
}

/** The links the application was launched with, or null when there were none. */
export async function getCurrent(): Promise<string[] | null> {
  return urlList(await invoke<unknown>("plugin:deep-link|get_current"));
}

/** Calls `handler` with the links of every later opening; resolves to the unsubscribe. */
export async function onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
  return listen<unknown>(NEW_URL_EVENT, (payload) => {
    const urls = urlList(payload);
    if (urls) handler(urls);
  });
}
