// The folder the terminals start in, and the button that picks another.
import { FolderOpen } from "lucide-react";

import "./wizard.css";

interface WorkingFolderFieldProps {
  folder: string | null;
  onChoose: () => void;
}

export function WorkingFolderField({ folder, onChoose }: WorkingFolderFieldProps) {
  return (
    <section className="hv-wiz-section" aria-labelledby="hv-wiz-folder-heading">
      <h2 id="hv-wiz-folder-heading" className="hv-panel-heading">
        Working folder
      </h2>
      <button
        type="button"
        className="hv-wiz-folder hv-plate hv-press"
        title={folder ?? undefined}
        onClick={onChoose}
      >
        <FolderOpen size={16} strokeWidth={1.75} aria-hidden="true" />
        <span className={folder ? "hv-wiz-folder-path" : "hv-wiz-folder-empty"}>
          {folder ?? "Choose a folder…"}
        </span>
      </button>
    </section>
  );
}
