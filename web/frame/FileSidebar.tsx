// The file browser's place at the left of the workspace.
import { FolderTree } from "lucide-react";

import { useEditorStore } from "../workspace/editor/editorStore";
import { FileTree } from "../workspace/files/FileTree";
import { AmbientBackground } from "./AmbientBackground";
import "./views.css";

export function FileSidebar({ width }: { width: number }) {
  const folder = useEditorStore((state) => state.workingFolder);
  return (
    <aside className="hv-files" style={{ width }} aria-label="File browser">
      <AmbientBackground variant="panel" />
      <h2 className="hv-panel-heading">Files</h2>
      {folder !== null ? (
        <FileTree folder={folder} />
      ) : (
        <div className="hv-side-placeholder hv-fade-in">
          <FolderTree className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
          <p>No working folder. Launch a workspace with a folder to browse files.</p>
        </div>
      )}
    </aside>
  );
}
