// A number kept in local storage as plain decimal text: the side panel widths.
import { useCallback, useState } from "react";

import { readStoredText, storageKey, writeStoredText } from "../foundation/persist";

export const FILES_WIDTH = { key: storageKey("filesWidth"), initial: 224, min: 140, max: 560 };
export const RAIL_WIDTH = { key: storageKey("railWidth"), initial: 384, min: 240, max: 720 };

function clampRound(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(value)));
}

/** The stored text as a number in [min, max]; anything unreadable gives the default. */
export function readPersistedNumber(
  text: string | null,
  defaultValue: number,
  min: number,
  max: number,
): number {
  // Number("") and Number("  ") are 0, which would pass as a width; blank means missing.
  const value = text === null || text.trim() === "" ? NaN : Number(text);
  return clampRound(Number.isFinite(value) ? value : defaultValue, min, max);
}

/** The stored number (read once, on first use) and a setter that clamps, shows and stores. */
export function usePersistedNumber(
  key: string,
  defaultValue: number,
  min: number,
  max: number,
): [number, (n: number) => void] {
  const [value, setValue] = useState(() =>
    readPersistedNumber(readStoredText(key), defaultValue, min, max),
  );
  const set = useCallback(
    (n: number) => {
      // A NaN from a broken caller must not poison the stored width.
      if (!Number.isFinite(n)) return;
      const next = clampRound(n, min, max);
      setValue(next);
      writeStoredText(key, String(next));
    },
    [key, min, max],
  );
  return [value, set];
}
