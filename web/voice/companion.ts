// The separately installed dictation companion, opened through its URL scheme.
import { useCallback, useEffect, useRef, useState } from "react";

import { openUrl } from "../foundation/opener";
import { platformHostName } from "../platform/origin";

export const COMPANION_URL = "tarselvoice://open";
export const OPENED_NOTE_MS = 6_000;

/** Opens the companion; the note says where to get it, briefly on success, until the next click on failure. */
export function useVoiceCompanion(): { open: () => void; note: string | null } {
  const [note, setNote] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const clearTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => clearTimer, []);
  const open = useCallback(() => {
    clearTimer();
    setNote(null);
    openUrl(COMPANION_URL).then(
      () => {
        setNote(`Nothing opened? Install TarselVoice from ${platformHostName()}/download.`);
        timer.current = setTimeout(() => setNote(null), OPENED_NOTE_MS);
      },
      () => setNote(`TarselVoice isn't installed — get it at ${platformHostName()}/download.`),
    );
  }, []);
  return { open, note };
}
