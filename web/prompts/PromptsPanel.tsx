// The prompts panel: the project's rules files, then the saved prompts, each of
// which can be copied or typed into the active terminal.
import { BookText, Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";

import { copyText } from "../foundation/clipboard";
import { useSecondClick } from "../frame/useSecondClick";
import { injectIntoPane } from "../workspace/terminal/paneInput";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { ProjectRules } from "./ProjectRules";
import { PromptEditor } from "./PromptEditor";
import { usePromptsStore, type SavedPrompt } from "./promptsStore";
import { useFlash } from "./useFlash";
import "./prompts.css";

/** Which prompt the editor shows: an id, "new", or nothing. */
type Editing = string | "new" | null;

export function PromptsPanel() {
  const prompts = usePromptsStore((state) => state.prompts);
  const [editing, setEditing] = useState<Editing>(null);
  const edited = editing === "new" ? undefined : prompts.find((prompt) => prompt.id === editing);
  const editorOpen = editing === "new" || edited !== undefined;

  const remove = (id: string) => {
    usePromptsStore.getState().deletePrompt(id);
    if (editing === id) setEditing(null);
  };

  return (
    <div className="hv-prompts">
      <header className="hv-prompts-header">
        <h3 className="hv-prompts-heading">Prompts</h3>
        <button type="button" className="hv-button" onClick={() => setEditing("new")}>
          <Plus size={14} aria-hidden="true" />
          New
        </button>
      </header>
      <ProjectRules />
      {editorOpen && (
        <PromptEditor
          key={editing ?? ""}
          prompt={edited}
          onCancel={() => setEditing(null)}
          onSave={(draft) => {
            const store = usePromptsStore.getState();
            if (edited) store.updatePrompt(edited.id, draft);
            else store.addPrompt(draft);
            setEditing(null);
          }}
        />
      )}
      {prompts.length === 0 && !editorOpen ? (
        <div className="hv-rail-placeholder hv-fade-in">
          <BookText className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
          <p className="hv-prompts-empty-title">No saved prompts yet</p>
          <p>Save prompts you reuse often, then copy them or insert them straight into the active terminal.</p>
        </div>
      ) : (
        <ul className="hv-prompt-cards" aria-label="Saved prompts">
          {prompts.map((prompt) => (
            <PromptCard
              key={prompt.id}
              prompt={prompt}
              onEdit={() => setEditing(prompt.id)}
              onDelete={() => remove(prompt.id)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

function PromptCard({ prompt, onEdit, onDelete }: { prompt: SavedPrompt; onEdit(): void; onDelete(): void }) {
  const del = useSecondClick();
  return (
    <li className="hv-prompt-card" aria-label={prompt.title}>
      <div className="hv-prompt-card-top">
        <span className="hv-prompt-title">{prompt.title}</span>
        <button type="button" className="hv-prompt-icon" aria-label="Edit" title="Edit this prompt" onClick={onEdit}>
          <Pencil size={12} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="hv-prompt-icon"
          aria-label={del.armed ? "Confirm delete" : "Delete"}
          title="Delete this prompt"
          onClick={() => del.press(onDelete)}
        >
          {del.armed ? "Delete?" : <Trash2 size={12} aria-hidden="true" />}
        </button>
      </div>
      <p className="hv-prompt-content">{prompt.content}</p>
      {prompt.tags.length > 0 && (
        <ul className="hv-prompt-tags" aria-label="Prompt tags">
          {prompt.tags.map((tag) => (
            <li key={tag} className="hv-prompt-tag">
              {tag}
            </li>
          ))}
        </ul>
      )}
      <div className="hv-prompt-card-actions">
        <CopyButton content={prompt.content} />
        <InsertButton content={prompt.content} />
      </div>
    </li>
  );
}

const COPIED_MS = 1200;
const FAILED_MS = 2000;

function CopyButton({ content }: { content: string }) {
  const [outcome, flash] = useFlash<"Copied" | "Copy failed">();
  return (
    <button
      type="button"
      className="hv-prompt-button"
      title={outcome === "Copy failed" ? "The clipboard was unavailable, so nothing was copied" : "Copy this prompt"}
      onClick={() => (copyText(content) ? flash("Copied", COPIED_MS) : flash("Copy failed", FAILED_MS))}
    >
      {outcome ?? "Copy"}
    </button>
  );
}

function InsertButton({ content }: { content: string }) {
  const paneId = useWorkspaceStore((state) => state.activeTab().activePaneId);
  const [outcome, flash] = useFlash<"No terminal">();
  return (
    <button
      type="button"
      className="hv-prompt-button hv-prompt-button-primary"
      disabled={paneId === null}
      onClick={() => {
        if (paneId !== null && !injectIntoPane(paneId, content)) flash("No terminal", FAILED_MS);
      }}
    >
      {outcome ?? "Insert"}
    </button>
  );
}
