// A scripted speech-to-text upstream for tests and benchmarks: it reads the uploaded WAV's
// rate and loudness, and answers with a text the caller chooses.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";

export interface Heard {
  authorization: string;
  model: string;
  /** Root mean square of the uploaded recording's 16-bit samples, 0 to 1. */
  rms: number;
  rate: number;
}

/** The upload's WAV: its sample rate and loudness, read from the multipart body. */
function readWav(body: Buffer): { rate: number; rms: number } {
  const riff = body.indexOf("RIFF");
  const data = body.indexOf("data", riff + 12);
  if (riff < 0 || data < 0) return { rate: 0, rms: 0 };
  const rate = body.readUInt32LE(riff + 24);
  const size = Math.min(body.readUInt32LE(data + 4), body.length - data - 8);
  let sum = 0;
  const n = Math.floor(size / 2);
  for (let i = 0; i < n; i++) sum += (body.readInt16LE(data + 8 + i * 2) / 32768) ** 2;
  return { rate, rms: n ? Math.sqrt(sum / n) : 0 };
}

export interface Transcriber {
  /** Base address to give the platform service as its "transcribe" upstream. */
  url: string;
  /** Every recording received, oldest first. */
  heard: Heard[];
  stop(): void;
}

/** An OpenAI-compatible transcription endpoint; `reply(n)` is the text of the n-th recording (from 1). */
export async function startTranscriber(reply: (n: number) => string): Promise<Transcriber> {
  const heard: Heard[] = [];
  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks);
      if (req.method !== "POST" || req.url !== "/v1/audio/transcriptions") {
        res.writeHead(404).end();
        return;
      }
      const model = /name="model"\r\n\r\n([^\r]*)/.exec(body.toString("latin1"))?.[1] ?? "";
      heard.push({ authorization: req.headers.authorization ?? "", model, ...readWav(body) });
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify({ text: reply(heard.length) }));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/v1`,
    heard,
    stop: () => void server.close(),
  };
}
