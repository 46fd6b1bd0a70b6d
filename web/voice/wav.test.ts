import { describe, expect, it } from "vitest";

import { encodeWav, encodeWavBytes, samplesOf } from "./wav";

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString("hex");

describe("encodeWav", () => {
  it("writes the 16 kHz mono 16-bit header and clamped, truncated samples byte for byte", () => {
    const bytes = encodeWavBytes([0, 1, -1, 0.5, -0.5, 2, -2, Number.NaN]);
    expect(hex(bytes)).toBe(
      "52494646" + "34000000" + "57415645" + "666d7420" + "10000000" + "0100" + "0100" +
        "803e0000" + "007d0000" + "0200" + "1000" + "64617461" + "10000000" +
        // 0, 32767, -32768, 16383 (16383.5 truncated), -16384, 32767, -32768, 0
        "0000" + "ff7f" + "0080" + "ff3f" + "00c0" + "ff7f" + "0080" + "0000",
    );
  });

  it.each([0, 1, 1600])("gives %i samples a file of 44 + 2n bytes with RIFF size 36 + 2n", async (n) => {
    const blob = encodeWav(new Float32Array(n));
    expect(blob.type).toBe("audio/wav");
    expect(blob.size).toBe(44 + 2 * n);
    const view = new DataView(await blob.arrayBuffer());
    expect(view.getUint32(4, true)).toBe(36 + 2 * n);
  });
});

describe("samplesOf", () => {
  it("reads little-endian float32 bytes, dropping a trailing partial sample", () => {
    const floats = new Float32Array([0.25, -0.75, 1]);
    const bytes = new Uint8Array(13);
    bytes.set(new Uint8Array(floats.buffer));
    expect([...samplesOf(bytes)]).toEqual([0.25, -0.75, 1]);
  });

  it.each([
    ["a plain list", [0.5, -0.5], [0.5, -0.5]],
    ["nothing", null, []],
  ])("reads %s", (_, reply, expected) => {
    expect([...samplesOf(reply)]).toEqual(expected);
  });
});
