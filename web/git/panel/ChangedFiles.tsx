// The changed files of a diff: a status letter, the name, and a dot for uncommitted work.
import { baseName } from "../../workspace/files/fileSystem";
import type { DiffEntry } from "../types";

interface ChangedFilesProps {
  entries: readonly DiffEntry[];
  selected: string | null;
  onSelect: (path: string) => void;
  /** Shown in place of the list: loading or nothing changed. */
  emptyText: string;
  showUncommitted?: boolean;
}

export function ChangedFiles({ entries, selected, onSelect, emptyText, showUncommitted }: ChangedFilesProps) {
  if (entries.length === 0) return <p className="hv-wt-files-empty">{emptyText}</p>;
  return (
    <ul className="hv-wt-files" aria-label="Changed files">
      {entries.map((entry) => (
        <li key={entry.path}>
          <button
            type="button"
            className="hv-wt-file"
            aria-current={entry.path === selected ? "true" : undefined}
            title={entry.oldPath ? `${entry.oldPath} → ${entry.path}` : entry.path}
            onClick={() => onSelect(entry.path)}
          >
            <span className="hv-wt-file-status" data-status={entry.status}>
              {entry.status.charAt(0).toUpperCase()}
            </span>
            <span className="hv-wt-file-name">{baseName(entry.path)}</span>
            {showUncommitted && entry.uncommitted && (
              <span className="hv-wt-file-pending" title="Uncommitted: will be committed on merge">
                ●
              </span>
            )}
          </button>
        </li>
      ))}
    </ul>
  );
}
