import { afterEach, describe, expect, it, vi } from "vitest";

import { deleteCredential, readCredential, writeCredential } from "./credentialStore";
import { installFakeBridge } from "./fakeBridge";

afterEach(() => vi.unstubAllGlobals());

describe("credential store", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ["readCredential", () => readCredential(), "credential_read", undefined],
    ["writeCredential", () => writeCredential("tsk_1"), "credential_write", { token: "tsk_1" }],
    ["deleteCredential", () => deleteCredential(), "credential_delete", undefined],
  ])("%s sends %s", async (_, call, cmd, args) => {
    const fake = installFakeBridge();
    await call();
    expect(fake.invoke.mock.calls).toEqual([[cmd, args]]);
  });

  it.each<[unknown, string | null]>([
    ["tsk_1", "tsk_1"],
    [null, null],
    [42, null],
  ])("reads %j as %j", async (answer, token) => {
    installFakeBridge(() => answer);
    await expect(readCredential()).resolves.toBe(token);
  });

  it("rejects with the native side's sentence", async () => {
    const message = "The desktop's secret service is not available: no bus";
    installFakeBridge(() => Promise.reject(message));
    await expect(writeCredential("tsk_1")).rejects.toThrow(message);
  });
});
