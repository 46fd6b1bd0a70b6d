import { beforeEach, describe, expect, it } from "vitest";

import { installFakeBridge } from "./fakeBridge";
import { OPEN_FOLDER_EVENT } from "./ipc";
import { startLaunchEvents, useLaunchStore } from "./launchStore";

beforeEach(() => useLaunchStore.setState({ folders: [] }));

describe("startLaunchEvents", () => {
  it("receives folders the native side queued before the page was ready", async () => {
    const fake = installFakeBridge();
    fake.emit(OPEN_FOLDER_EVENT, "/home/u/first");
    await startLaunchEvents();
    fake.emit(OPEN_FOLDER_EVENT, "/home/u/second");
    expect(useLaunchStore.getState().folders).toEqual(["/home/u/first", "/home/u/second"]);
  });

  it("keeps each folder once and ignores payloads that are not a path", async () => {
    const fake = installFakeBridge();
    await startLaunchEvents();
    for (const payload of ["/a", null, 42, "", { path: "/b" }, "/a", "/c"]) {
      fake.emit(OPEN_FOLDER_EVENT, payload);
    }
    expect(useLaunchStore.getState().folders).toEqual(["/a", "/c"]);
  });

  it("stops receiving once its listeners are removed", async () => {
    const fake = installFakeBridge();
    const stop = await startLaunchEvents();
    stop();
    fake.emit(OPEN_FOLDER_EVENT, "/late");
    expect(fake.listenerCount(OPEN_FOLDER_EVENT)).toBe(0);
    expect(useLaunchStore.getState().folders).toEqual([]);
  });
});
