// Connects the running app to a platform service by pasting an API key in the settings.
import { waitFor, type Browser } from "./app.ts";

export async function signInWithKey(b: Browser, key: string): Promise<void> {
  await (await b.$('button[aria-label="Settings"]')).click();
  await (await b.$("button=Platform Connection")).click();
  await (await b.$('input[placeholder="…or paste an API key"]')).setValue(key);
  await (await b.$("button=Use key")).click();
  await waitFor("the connection", async () =>
    (await (await b.$(".connection-dot")).getAttribute("title")) === "Connected to Tarsel");
  await b.keys(["Escape"]);
  await (await b.$('[role="dialog"][aria-label="Settings"]')).waitForExist({ reverse: true });
}
