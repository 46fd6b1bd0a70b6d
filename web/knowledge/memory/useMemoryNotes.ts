// The notes of the working folder, read again when the folder changes or on request. A read
// that finishes after a newer one was asked for is dropped, so a slow folder can never
// replace the notes of the folder that is open now.
import { useCallback, useEffect, useState } from "react";

import { loadMemoryNotes } from "./memoryFiles";
import type { MemoryNote } from "./notes";

interface Loaded {
  folder: string;
  notes: MemoryNote[];
}

export interface MemoryNotes {
  /** The working folder's notes; null until its first read has finished. */
  notes: MemoryNote[] | null;
  reload(): void;
}

export function useMemoryNotes(folder: string | null, load = loadMemoryNotes): MemoryNotes {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [generation, setGeneration] = useState(0);

  useEffect(() => {
    if (folder === null) return;
    let current = true;
    void load(folder).then((notes) => {
      if (current) setLoaded({ folder, notes });
    });
    return () => {
      current = false;
    };
  }, [folder, generation, load]);

  const reload = useCallback(() => setGeneration((n) => n + 1), []);
  const notes = folder !== null && loaded?.folder === folder ? loaded.notes : null;
  return { notes, reload };
}
