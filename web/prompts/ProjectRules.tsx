// The project's agent rules files: open one in the editor, or create a starter file.
import { FileText } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { errorMessage } from "../foundation/ipc";
import { useEditorStore } from "../workspace/editor/editorStore";
import { createRulesFile, findRulesFiles, type RulesFile } from "./rulesFiles";

const CREATABLE = ["CLAUDE.md", "AGENTS.md"] as const;

export function ProjectRules() {
  const folder = useEditorStore((state) => state.workingFolder);
  if (folder === null) return null;
  return <RulesOfFolder key={folder} folder={folder} />;
}

function RulesOfFolder({ folder }: { folder: string }) {
  // Null until the first look at the folder, so the create offer does not flash by.
  const [files, setFiles] = useState<RulesFile[] | null>(null);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const refresh = useCallback(async () => {
    const found = await findRulesFiles(folder);
    setFiles(found);
  }, [folder]);
  useEffect(() => {
    let live = true;
    void findRulesFiles(folder).then((found) => {
      if (live) setFiles(found);
    });
    return () => {
      live = false;
    };
  }, [folder]);

  const create = async (name: string) => {
    setCreating(true);
    setError(null);
    try {
      const path = await createRulesFile(folder, name);
      await refresh();
      await useEditorStore.getState().openFile(path);
    } catch (err) {
      setError(`Could not create ${name}: ${errorMessage(err)}`);
    } finally {
      setCreating(false);
    }
  };
  const open = (path: string) => void useEditorStore.getState().openFile(path);

  return (
    <section className="hv-prompt-rules" aria-label="Project rules">
      <h4 className="hv-prompt-rules-heading">Project rules</h4>
      {files !== null && files.length > 0 && (
        <div className="hv-prompt-rules-files">
          {files.map((file) => (
            <button
              key={file.path}
              type="button"
              className="hv-prompt-button"
              title={`${file.path} — agents read this file automatically; click to edit`}
              onClick={() => open(file.path)}
            >
              <FileText size={12} aria-hidden="true" />
              {file.name}
            </button>
          ))}
        </div>
      )}
      {files !== null && files.length === 0 && (
        <>
          <p className="hv-prompt-note">
            No rules file yet. Agents read a repo-root rules file on every run — the fix for re-explaining your project
            each session.
          </p>
          <div className="hv-prompt-rules-files">
            {CREATABLE.map((name) => (
              <button
                key={name}
                type="button"
                className="hv-prompt-button"
                disabled={creating}
                onClick={() => void create(name)}
              >
                {`Create ${name}`}
              </button>
            ))}
          </div>
          <p className="hv-prompt-note">Commit it — isolated worktree agents only see committed files.</p>
        </>
      )}
      {error !== null && (
        <p className="hv-prompt-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
