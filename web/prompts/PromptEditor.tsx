// The editor of one prompt, new or saved: title, body and tags.
import { useState } from "react";

import { tagsFromText, type PromptDraft, type SavedPrompt } from "./promptsStore";

export function draftHint(title: string, content: string): string | null {
  if (title.trim() === "") return "A title is required";
  if (content.trim() === "") return "The prompt body is empty";
  return null;
}

export function PromptEditor({
  prompt,
  onCancel,
  onSave,
}: {
  prompt?: SavedPrompt;
  onCancel(): void;
  onSave(draft: PromptDraft): void;
}) {
  const [title, setTitle] = useState(prompt?.title ?? "");
  const [content, setContent] = useState(prompt?.content ?? "");
  const [tags, setTags] = useState(prompt?.tags.join(", ") ?? "");
  const hint = draftHint(title, content);

  return (
    <form
      className="hv-prompt-editor"
      aria-label={prompt ? "Edit prompt" : "New prompt"}
      onSubmit={(event) => {
        event.preventDefault();
        if (hint === null) onSave({ title: title.trim(), content, tags: tagsFromText(tags) });
      }}
    >
      <input
        className="hv-prompt-field"
        aria-label="Title"
        placeholder="Title"
        value={title}
        onChange={(event) => setTitle(event.target.value)}
      />
      <textarea
        className="hv-prompt-field hv-prompt-content-field"
        aria-label="Prompt content"
        placeholder="Prompt content…"
        rows={5}
        value={content}
        onChange={(event) => setContent(event.target.value)}
      />
      <input
        className="hv-prompt-field"
        aria-label="Tags"
        placeholder="tags, comma, separated"
        value={tags}
        onChange={(event) => setTags(event.target.value)}
      />
      {hint !== null && <p className="hv-prompt-hint">{hint}</p>}
      <div className="hv-prompt-editor-actions">
        <button type="button" className="hv-prompt-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="hv-prompt-button hv-prompt-button-primary" disabled={hint !== null}>
          Save
        </button>
      </div>
    </form>
  );
}
