import { beforeEach, describe, expect, it, vi } from "vitest";

import { closeSettings, DISCARD_KEY_QUESTION, openSettings, setUnsavedKey, useSettingsDialog } from "./frameSeams";

beforeEach(() => {
  setUnsavedKey("platform-manual-key", false);
  openSettings();
});

describe("closing the settings dialog", () => {
  it.each([
    ["no key is unsaved", false, true, false],
    ["an unsaved key and the user agrees", true, true, true],
    ["an unsaved key and the user declines", true, false, true],
  ])("with %s", (_, dirty, agrees, asked) => {
    setUnsavedKey("platform-manual-key", dirty);
    const confirm = vi.fn(() => agrees);
    closeSettings(confirm);
    expect(confirm).toHaveBeenCalledTimes(asked ? 1 : 0);
    if (asked) expect(confirm).toHaveBeenCalledWith(DISCARD_KEY_QUESTION);
    expect(useSettingsDialog.getState().open).toBe(!agrees);
  });
});
