// The file browser's place at the left of the workspace.
import { FolderTree } from "lucide-react";

import { AmbientBackground } from "./AmbientBackground";
import "./views.css";

export function FileSidebar({ width }: { width: number }) {
  return (
    <aside className="hv-files" style={{ width }} aria-label="File browser">
      <AmbientBackground variant="panel" />
      <h2 className="hv-panel-heading">Files</h2>
      <div className="hv-side-placeholder hv-fade-in">
        <FolderTree className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
        <p>The file browser arrives in a later version.</p>
      </div>
    </aside>
  );
}
