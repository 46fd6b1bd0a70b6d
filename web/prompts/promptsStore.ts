// The saved prompts, kept in local storage as one array and written back after every change.
import { create, type StoreApi, type UseBoundStore } from "zustand";

import { makeId } from "../foundation/ids";
import { loadPersisted, savePersisted, storageKey } from "../foundation/persist";

export const PROMPTS_KEY = storageKey("prompts");

export interface SavedPrompt {
  id: string;
  title: string;
  content: string;
  tags: string[];
  createdAt: number;
}

export type PromptDraft = Pick<SavedPrompt, "title" | "content" | "tags">;

export interface PromptsState {
  prompts: SavedPrompt[];
  /** The new prompt, or null when its title or content is blank. */
  addPrompt(draft: PromptDraft): SavedPrompt | null;
  updatePrompt(id: string, patch: Partial<PromptDraft>): void;
  deletePrompt(id: string): void;
}

/** Distinct trimmed non-empty tags, in the order first given. */
export function normaliseTags(tags: readonly string[]): string[] {
  return [...new Set(tags.map((tag) => tag.trim()).filter((tag) => tag !== ""))];
}

/** Tags as typed in one field, separated by commas. */
export const tagsFromText = (text: string): string[] => normaliseTags(text.split(","));

const isString = (value: unknown): value is string => typeof value === "string";
const isBlank = (text: string) => text.trim() === "";

function promptFrom(value: unknown): SavedPrompt | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { id, title, content, tags, createdAt } = value as Record<string, unknown>;
  if (!isString(id) || id === "" || !isString(title) || isBlank(title)) return null;
  if (!isString(content) || isBlank(content)) return null;
  return {
    id,
    title: title.trim(),
    content,
    tags: Array.isArray(tags) ? normaliseTags(tags.filter(isString)) : [],
    createdAt: typeof createdAt === "number" && Number.isFinite(createdAt) ? createdAt : 0,
  };
}

/** Reads the stored array; damaged entries are dropped one by one. */
export function promptsFromStored(value: unknown): SavedPrompt[] | null {
  if (!Array.isArray(value)) return null;
  const seen = new Set<string>();
  return value.flatMap((entry) => {
    const prompt = promptFrom(entry);
    if (!prompt || seen.has(prompt.id)) return [];
    seen.add(prompt.id);
    return [prompt];
  });
}

export function createPromptsStore(now: () => number = Date.now): UseBoundStore<StoreApi<PromptsState>> {
  const initial = loadPersisted(PROMPTS_KEY, promptsFromStored, []);

  return create<PromptsState>()((set, get) => {
    const change = (prompts: SavedPrompt[]) => {
      set({ prompts });
      savePersisted(PROMPTS_KEY, prompts);
    };

    return {
      prompts: initial,

      addPrompt({ title, content, tags }) {
        if (isBlank(title) || isBlank(content)) return null;
        const at = now();
        const prompt: SavedPrompt = {
          id: makeId("prompt", at),
          title: title.trim(),
          content,
          tags: normaliseTags(tags),
          createdAt: at,
        };
        change([...get().prompts, prompt]);
        return prompt;
      },

      updatePrompt(id, patch) {
        change(
          get().prompts.map((prompt) => {
            if (prompt.id !== id) return prompt;
            const next = { ...prompt, ...patch };
            // A blank title or body would leave a prompt that cannot be shown or used.
            if (isBlank(next.title) || isBlank(next.content)) return prompt;
            return { ...next, title: next.title.trim(), tags: normaliseTags(next.tags) };
          }),
        );
      },

      deletePrompt(id) {
        change(get().prompts.filter((prompt) => prompt.id !== id));
      },
    };
  });
}

export const usePromptsStore = createPromptsStore();
