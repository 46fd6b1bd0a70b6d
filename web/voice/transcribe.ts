// Cloud transcription and the optional rewrite pass, both through the platform's proxy.
// Transcription has no time limit: a long recording may take a while to upload.
import { encodeWav } from "./wav";


export type VoiceTarget =
  | { kind: "terminal"; paneId: string }
  | { kind: "field"; element: HTMLInputElement | HTMLTextAreaElement }
  | { kind: "none" };

export interface VoiceConfig {
  platformUrl: string;
  getAuthToken: () => string | null | Promise<string | null>;
  injectHandler?: (text: string, target: VoiceTarget) => boolean | Promise<boolean>;
}

const initialConfig = (): VoiceConfig => ({ platformUrl: "", getAuthToken: () => null });
let config: VoiceConfig = initialConfig();

export function setVoiceConfig(next: VoiceConfig): void {
  config = next;
}

export function voiceConfig(): VoiceConfig {
  return config;
}

export function resetVoiceConfigForTests(): void {
  config = initialConfig();
}

const origin = (): string => config.platformUrl.replace(/\/+$/, "");

export const NOT_CONNECTED = "Not connected to Tarsel.";
export const OUT_OF_CREDITS =
  "Out of credits. Save your own Groq key on the BYOK page to keep transcribing.";
export const NOT_ALLOWED = "Cloud transcription not allowed for this account (403).";

function failureText(status: number): string {
  if (status === 402) return OUT_OF_CREDITS;
  if (status === 403) return NOT_ALLOWED;
  return `Cloud transcription failed (${status}).`;
}

/** Sends the recording; resolves with the recognised text (empty when the reply has none). */
export async function transcribeCloud(samples: ArrayLike<number>, language?: string): Promise<string> {
  const token = await config.getAuthToken();
  if (!token) throw new Error(NOT_CONNECTED);
  const form = new FormData();
  form.append("provider", "groq");
  form.append("model", "whisper-large-v3-turbo");
  form.append("file", new File([encodeWav(samples)], "audio.wav", { type: "audio/wav" }));
  if (language) form.append("language", language);
  let reply: Response;
  try {
    reply = await fetch(`${origin()}/api/proxy/transcribe`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}` },
      body: form,
    });
  } catch (e) {
    console.error("[VOICE] transcribe fetch failed:", e);
    const reason = e instanceof Error ? e.message : String(e);
    throw new Error(
      `Can't reach ${origin()} to transcribe (${reason}). Check your connection and try again.`,
    );
  }
  if (!reply.ok) throw new Error(failureText(reply.status));
  const body: unknown = await reply.json().catch(() => null);
  const text = typeof body === "object" && body !== null ? (body as { text?: unknown }).text : undefined;
  return typeof text === "string" ? text : "";
}

/** Rewrites the text by the user's instructions; any shortfall gives the text back. */
export async function applyCustomInstructions(text: string, instructions: string): Promise<string> {
  const token = await config.getAuthToken();
  if (!token) return text;
  const model = "llama-3.3-70b-versatile";
  const reply = await fetch(`${origin()}/api/proxy`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify({
      provider: "groq",
      model,
      payload: {
        model,
        messages: [
          { role: "system", content: instructions },
          { role: "user", content: text },
        ],
      },
    }),
  });
  if (!reply.ok) return text;
  const body = (await reply.json()) as { choices?: { message?: { content?: unknown } }[] };
  const content = body.choices?.[0]?.message?.content;
  const rewritten = typeof content === "string" ? content.trim() : "";
  return rewritten === "" ? text : rewritten;
}
