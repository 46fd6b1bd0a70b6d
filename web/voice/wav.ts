// Recordings leave the page as 16-bit mono PCM WAV, the format every transcriber accepts.

export const VOICE_SAMPLE_RATE = 16_000;

function ascii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

/** The WAV bytes of `samples` (values in -1..1, clamped), one channel. */
export function encodeWavBytes(samples: ArrayLike<number>, rate = VOICE_SAMPLE_RATE): Uint8Array {
  const dataBytes = 2 * samples.length;
  const buffer = new ArrayBuffer(44 + dataBytes);
  const view = new DataView(buffer);
  ascii(view, 0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  ascii(view, 8, "WAVE");
  ascii(view, 12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(view, 36, "data");
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < samples.length; i++) {
    // NaN from a broken device counts as silence rather than poisoning the file.
    const raw = Number(samples[i]);
    const s = Number.isNaN(raw) ? 0 : Math.max(-1, Math.min(1, raw));
    view.setInt16(44 + 2 * i, Math.trunc(s < 0 ? s * 32_768 : s * 32_767), true);
  }
  return new Uint8Array(buffer);
}

export function encodeWav(samples: ArrayLike<number>, rate = VOICE_SAMPLE_RATE): Blob {
  return new Blob([encodeWavBytes(samples, rate) as BlobPart], { type: "audio/wav" });
}

/**
 * The native recorder answers with little-endian float32 bytes; older callers may hand a
 * plain list. A trailing partial sample is dropped.
 */
export function samplesOf(reply: unknown): Float32Array {
  if (Array.isArray(reply)) return Float32Array.from(reply, (v) => Number(v));
  if (reply instanceof Uint8Array || reply instanceof ArrayBuffer) {
    const bytes = reply instanceof Uint8Array ? reply : new Uint8Array(reply);
    const count = Math.floor(bytes.byteLength / 4);
    const view = new DataView(bytes.buffer, bytes.byteOffset, count * 4);
    const out = new Float32Array(count);
    for (let i = 0; i < count; i++) out[i] = view.getFloat32(4 * i, true);
    return out;
  }
  return new Float32Array(0);
}
