// The dialog that writes a new memory note. It stays open with its fields when the write
// fails, and it only closes by Escape or a click beside it while nothing typed would be lost.
import { useState } from "react";

import { errorMessage } from "../../foundation/ipc";
import { DialogBackdrop } from "../../frame/DialogBackdrop";
import { parseTagsField } from "./notes";

interface CreateNoteDialogProps {
  onCreate(title: string, content: string, tags: string[]): Promise<void>;
  onClose(): void;
}

export function CreateNoteDialog({ onCreate, onClose }: CreateNoteDialogProps) {
  const [title, setTitle] = useState("");
  const [content, setContent] = useState("");
  const [tags, setTags] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const titleBlank = title.trim() === "";
  const dismissable = !running && [title, content, tags].every((field) => field.trim() === "");
  const dismiss = () => {
    if (dismissable) onClose();
  };

  const create = async () => {
    if (titleBlank || running) return;
    setRunning(true);
    setError(null);
    try {
      await onCreate(title.trim(), content, parseTagsField(tags));
      onClose();
    } catch (err) {
      setError(errorMessage(err));
      setRunning(false);
    }
  };

  const status = error ?? (titleBlank ? "A title is required" : "");
  return (
    <DialogBackdrop className="hv-memory-backdrop" onDismiss={dismiss}>
      <form
        className="hv-memory-dialog hv-glass hv-pop-in"
        role="dialog"
        aria-modal="true"
        aria-label="New memory note"
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <h2 className="hv-memory-dialog-title">New memory note</h2>
        <input
          className="hv-memory-field"
          placeholder="Title"
          aria-label="Title"
          value={title}
          onChange={(event) => setTitle(event.target.value)}
          autoFocus
        />
        <textarea
          className="hv-memory-field"
          rows={6}
          placeholder="Markdown content. Link other notes with [[Title]]."
          aria-label="Content"
          value={content}
          onChange={(event) => setContent(event.target.value)}
        />
        <input
          className="hv-memory-field"
          placeholder="tags, comma, separated"
          aria-label="Tags"
          value={tags}
          onChange={(event) => setTags(event.target.value)}
        />
        <div className="hv-memory-dialog-foot">
          <span className={error ? "hv-memory-dialog-error" : "hv-memory-dialog-hint"} role={error ? "alert" : undefined}>
            {status}
          </span>
          <button type="button" className="frame-button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="submit"
            className="frame-button frame-button-primary"
            disabled={titleBlank || running}
            title={titleBlank ? "Add a title to create the note" : "Create this note"}
          >
            {running ? "Creating…" : "Create"}
          </button>
        </div>
      </form>
    </DialogBackdrop>
  );
}
