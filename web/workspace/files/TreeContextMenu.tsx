// The file tree's right-click menu: new file or folder, rename, delete, copy the path, show
// in the system's file manager. A failed action keeps the menu open with the error.
import { useState } from "react";
import { createPortal } from "react-dom";

import { copyText } from "../../foundation/clipboard";
import { errorMessage } from "../../foundation/ipc";
import { revealItemInDir } from "../../foundation/opener";
import { Popover } from "../../frame/Popover";
import type { FileEntry } from "./fileSystem";
import { affectedFolder, commitName, deleteEntry, deleteQuestion, type NameFormKind } from "./treeActions";

const FORM_TITLES: Record<NameFormKind, string> = {
  "new-file": "New file",
  "new-folder": "New folder",
  rename: "Rename",
};

type Step = { kind: "menu" } | { kind: "form"; form: NameFormKind } | { kind: "delete" };

interface Props {
  entry: FileEntry;
  x: number;
  y: number;
  onClose(): void;
  /** A change on disk happened; the folder to list again. */
  onChanged(folder: string): void;
}

export function TreeContextMenu({ entry, x, y, onClose, onChanged }: Props) {
  const [step, setStep] = useState<Step>({ kind: "menu" });
  const [error, setError] = useState<string | null>(null);

  const run = async (action: () => Promise<boolean | void>): Promise<void> => {
    try {
      if ((await action()) === false) return;
      onChanged(affectedFolder(entry));
      onClose();
    } catch (err) {
      console.error("[files] context-menu action failed", err);
      setError(errorMessage(err));
    }
  };

  const item = (label: string, onClick: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      className={`hv-tree-menu-item${danger ? " hv-tree-menu-danger" : ""}`}
      onClick={onClick}
    >
      {label}
    </button>
  );

  let body;
  if (step.kind === "form") {
    body = (
      <NameForm
        title={FORM_TITLES[step.form]}
        initial={step.form === "rename" ? entry.name : ""}
        onCommit={(name) => void run(() => commitName(step.form, entry, name))}
      />
    );
  } else if (step.kind === "delete") {
    body = (
      <div className="hv-tree-menu-panel">
        <p className="hv-tree-menu-title">Delete</p>
        <p className="hv-tree-menu-name">{entry.name}</p>
        <p className="hv-tree-menu-text">{deleteQuestion(entry)}</p>
        <div className="hv-tree-menu-buttons">
          <button type="button" className="hv-tree-menu-button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            autoFocus
            className="hv-tree-menu-button hv-tree-menu-danger"
            onClick={() => void run(() => deleteEntry(entry))}
          >
            Delete
          </button>
        </div>
      </div>
    );
  } else {
    body = (
      <>
        {item("New File", () => setStep({ kind: "form", form: "new-file" }))}
        {item("New Folder", () => setStep({ kind: "form", form: "new-folder" }))}
        {item("Rename", () => setStep({ kind: "form", form: "rename" }))}
        {item("Delete", () => setStep({ kind: "delete" }), true)}
        <div className="hv-tree-menu-separator" role="separator" />
        {item("Copy Path", () => {
          copyText(entry.path);
          onClose();
        })}
        {item("Reveal in Explorer", () => {
          // A file manager that cannot be reached is nothing to report.
          revealItemInDir(entry.path).catch(() => {});
          onClose();
        })}
      </>
    );
  }

  return createPortal(
    <Popover label="File actions" className="hv-tree-menu" style={{ left: x, top: y }} onClose={onClose}>
      <div role="menu" onContextMenu={(event) => event.preventDefault()}>
        {body}
        {error !== null && (
          <p className="hv-tree-menu-error" role="alert">
            {error}
          </p>
        )}
      </div>
    </Popover>,
    document.body,
  );
}

function NameForm(props: { title: string; initial: string; onCommit(name: string): void }) {
  const [name, setName] = useState(props.initial);
  return (
    <div className="hv-tree-menu-panel">
      <p className="hv-tree-menu-title">{props.title}</p>
      <input
        className="hv-tree-menu-field"
        autoFocus
        spellCheck={false}
        aria-label={props.title}
        value={name}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") props.onCommit(name);
        }}
      />
    </div>
  );
}
