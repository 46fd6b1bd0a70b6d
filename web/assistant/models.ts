// The models the assistant can talk to, in the order the model list shows them, and the
// one the user chose (shared by every assistant panel).
import { readStoredText, storageKey, writeStoredText } from "../foundation/persist";

export type Provider = "osric" | "anthropic" | "openai" | "google" | "groq" | "openrouter";

export interface ModelRow {
  provider: Provider;
  id: string;
  label: string;
}

export const MODELS: readonly ModelRow[] = [
  { provider: "osric", id: "osric", label: "Osric 27B (free)" },
  { provider: "anthropic", id: "claude-fable-5-1", label: "Claude Fable 5.1" },
  { provider: "anthropic", id: "claude-opus-4-8", label: "Claude Opus 4.8" },
  { provider: "anthropic", id: "claude-sonnet-4-6", label: "Claude Sonnet 4.6" },
  { provider: "anthropic", id: "claude-haiku-4-5-20251001", label: "Claude Haiku 4.5" },
  { provider: "openai", id: "gpt-4o", label: "GPT-4o" },
  { provider: "openai", id: "gpt-4o-mini", label: "GPT-4o mini" },
  { provider: "google", id: "gemini-3.1-pro", label: "Gemini 3.1 Pro" },
  { provider: "google", id: "gemini-3.5-flash", label: "Gemini 3.5 Flash" },
  { provider: "google", id: "gemini-3-flash", label: "Gemini 3 Flash" },
  { provider: "google", id: "gemini-3.1-flash-lite", label: "Gemini 3.1 Flash Lite" },
  { provider: "groq", id: "llama-3.3-70b-versatile", label: "Llama 3.3 70B (Groq)" },
  { provider: "groq", id: "llama-3.1-8b-instant", label: "Llama 3.1 8B (Groq)" },
  { provider: "openrouter", id: "deepseek/deepseek-chat", label: "DeepSeek V3 (OpenRouter)" },
  { provider: "openrouter", id: "deepseek/deepseek-r1", label: "DeepSeek R1 (OpenRouter)" },
  { provider: "openrouter", id: "moonshotai/kimi-k2", label: "Kimi K2 (OpenRouter)" },
  { provider: "openrouter", id: "anthropic/claude-sonnet-4.6", label: "Claude Sonnet 4.6 (OpenRouter)" },
  { provider: "openrouter", id: "openai/gpt-5.1", label: "GPT-5.1 (OpenRouter)" },
];

export const DEFAULT_MODEL_ID = "claude-sonnet-4-6";

export const MODEL_KEY = storageKey("assistant.model");

/** The row of `id`; an unknown id gives the default row. */
export function modelById(id: string | null | undefined): ModelRow {
  const found = MODELS.find((row) => row.id === id);
  if (found) return found;
  return MODELS.find((row) => row.id === DEFAULT_MODEL_ID) ?? (MODELS[0] as ModelRow);
}

/** The chosen model id as stored (a plain string, not JSON); absent gives the default. */
export function loadChosenModelId(): string {
  return readStoredText(MODEL_KEY) ?? DEFAULT_MODEL_ID;
}

export function saveChosenModelId(id: string): void {
  writeStoredText(MODEL_KEY, id);
}
