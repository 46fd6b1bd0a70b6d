// The rail's memory panel: the working folder's notes as a live graph, the selected note's
// tags and backlinks beside it, and the dialog that writes a new note.
import { Network, Plus, RotateCw, Scan } from "lucide-react";
import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";

import { useEditorStore } from "../../workspace/editor/editorStore";
import { CreateNoteDialog } from "./CreateNoteDialog";
import { MemoryGraphCanvas, type GraphCanvasHandle } from "./MemoryGraphCanvas";
import { createMemoryNote } from "./memoryFiles";
import { buildMemoryGraph, findBacklinks, MEMORY_FOLDER, type MemoryGraph, type MemoryNote } from "./notes";
import { useMemoryNotes } from "./useMemoryNotes";
import "./memory.css";

const NO_FOLDER = "Open a workspace folder first";

export function MemoryPanel() {
  const folder = useEditorStore((state) => state.workingFolder);
  const { notes, reload } = useMemoryNotes(folder);
  const graph = useMemo(() => (notes ? buildMemoryGraph(notes) : null), [notes]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const canvas = useRef<GraphCanvasHandle>(null);

  const hasNotes = (notes?.length ?? 0) > 0;
  const open = useCallback((note: { id: string; path: string }) => {
    setSelectedId(note.id);
    void useEditorStore.getState().openFile(note.path);
  }, []);
  const openById = useCallback(
    (id: string) => {
      const note = notes?.find((candidate) => candidate.id === id);
      if (note) open(note);
    },
    [notes, open],
  );

  const create = async (title: string, content: string, tags: string[]) => {
    if (folder === null) return;
    await createMemoryNote(folder, title, content, tags);
    reload();
  };

  let body: ReactNode = null;
  if (folder === null) {
    body = <EmptyState title="No workspace folder open">Open a folder to view and build its memory graph.</EmptyState>;
  } else if (notes !== null && notes.length === 0) {
    body = (
      <EmptyState title="No memory notes yet">
        Create a note, or drop markdown files into <code>{`${MEMORY_FOLDER}/`}</code>. Link notes with{" "}
        <code>[[Title]]</code> to grow the graph.
      </EmptyState>
    );
  } else if (notes !== null && graph !== null) {
    const selected = notes.find((note) => note.id === selectedId) ?? null;
    body = (
      <div className="hv-memory-body">
        <MemoryGraphCanvas graph={graph} selectedId={selected?.id ?? null} onNodeClick={openById} handle={canvas} />
        <GraphOutline graph={graph} />
        <NoteColumn note={selected} notes={notes} onOpen={open} />
      </div>
    );
  }

  return (
    <div className="hv-memory">
      <header className="hv-memory-head">
        <span className="hv-memory-title">Tarsel Memory</span>
        <button
          type="button"
          className="frame-button hv-memory-new"
          disabled={folder === null}
          title={folder === null ? NO_FOLDER : "Create a memory note"}
          onClick={() => setCreating(true)}
        >
          <Plus size={13} strokeWidth={2} aria-hidden="true" /> Note
        </button>
        <button
          type="button"
          className="hv-icon-button hv-iconbtn"
          aria-label="Fit to view"
          disabled={folder === null || !hasNotes}
          title={folder === null ? NO_FOLDER : hasNotes ? "Fit all notes in view" : "No notes to fit in view"}
          onClick={() => canvas.current?.fitToView()}
        >
          <Scan size={15} strokeWidth={1.75} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="hv-icon-button hv-iconbtn"
          aria-label="Reload"
          disabled={folder === null}
          title={folder === null ? NO_FOLDER : "Reload notes"}
          onClick={reload}
        >
          <RotateCw size={15} strokeWidth={1.75} aria-hidden="true" />
        </button>
      </header>
      {body}
      {creating && folder !== null && <CreateNoteDialog onCreate={create} onClose={() => setCreating(false)} />}
    </div>
  );
}

function EmptyState({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="hv-rail-placeholder hv-fade-in">
      <Network className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
      <p className="hv-memory-empty-title">{title}</p>
      <p>{children}</p>
    </div>
  );
}

/** The graph as a list for screen readers (and for tests, which cannot read a canvas). */
function GraphOutline({ graph }: { graph: MemoryGraph }) {
  const targetsOf = useMemo(() => {
    const targets = new Map<string, string[]>();
    for (const { source, target } of graph.edges) {
      const list = targets.get(source);
      if (list) list.push(target);
      else targets.set(source, [target]);
    }
    return targets;
  }, [graph]);
  const titleOf = useMemo(() => new Map(graph.nodes.map((node) => [node.id, node.title])), [graph]);
  return (
    <ul className="hv-visually-hidden" aria-label="Notes in the graph">
      {graph.nodes.map((node, i) => {
        const targets = targetsOf.get(node.id) ?? [];
        const names = targets.map((id) => titleOf.get(id) ?? id);
        return (
          <li key={i} data-note-id={node.id} data-links={JSON.stringify(targets)}>
            {node.title}
            {names.length > 0 && `, links to ${names.join(", ")}`}
          </li>
        );
      })}
    </ul>
  );
}

interface NoteColumnProps {
  note: MemoryNote | null;
  notes: readonly MemoryNote[];
  onOpen(note: MemoryNote): void;
}

function NoteColumn({ note, notes, onOpen }: NoteColumnProps) {
  if (note === null) {
    return (
      <aside className="hv-memory-side" aria-label="Selected note">
        <p className="hv-memory-side-hint">Click a node to see its note and backlinks.</p>
      </aside>
    );
  }
  const backlinks = findBacklinks(note.id, notes);
  return (
    <aside className="hv-memory-side" aria-label="Selected note">
      <h3 className="hv-memory-side-title">{note.title}</h3>
      {note.tags.length > 0 && (
        <ul className="hv-memory-tags" aria-label="Tags">
          {note.tags.map((tag, i) => (
            <li key={i} className="hv-memory-tag">
              {tag}
            </li>
          ))}
        </ul>
      )}
      <p className="hv-memory-caption">Backlinks</p>
      {backlinks.length === 0 ? (
        <p className="hv-memory-none">None</p>
      ) : (
        <ul className="hv-memory-backlinks">
          {backlinks.map((source) => (
            <li key={source.path}>
              <button type="button" className="hv-memory-backlink" onClick={() => onOpen(source)}>
                {`← ${source.title}`}
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
