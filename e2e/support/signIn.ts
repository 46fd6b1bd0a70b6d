// Connecting the running app to a platform service with an API key, as a user does it in
// Settings → Platform Connection.
import { waitFor, type Browser } from "./app.ts";

export const dotTitle = async (b: Browser) => (await b.$(".connection-dot")).getAttribute("title");

export async function openPlatformConnection(b: Browser): Promise<void> {
  if (!(await (await b.$('[role="dialog"][aria-label="Settings"]')).isExisting())) {
    await (await b.$('button[aria-label="Settings"]')).click();
  }
  await (await b.$("button=Platform Connection")).click();
  await (await b.$("h3=Platform Connection")).waitForDisplayed();
}

export async function useKey(b: Browser, key: string): Promise<void> {
  await openPlatformConnection(b);
  const field = await b.$('input[placeholder="…or paste an API key"]');
  await field.setValue(key);
  await (await b.$("button=Use key")).click();
  await waitFor("the dot to turn connected", async () => (await dotTitle(b)) === "Connected to Tarsel");
}

/** Connects with a key, then closes the settings dialog again. */
export async function signInWithKey(b: Browser, key: string): Promise<void> {
  await useKey(b, key);
  await b.keys(["Escape"]);
  await (await b.$('[role="dialog"][aria-label="Settings"]')).waitForExist({ reverse: true });
}
