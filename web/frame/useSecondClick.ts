// Destructive buttons act on a second click: the first arms them for a short while,
// during which they show their question instead of their label.
import { useCallback, useEffect, useRef, useState } from "react";

export const CONFIRM_WINDOW_MS = 3000;

export function useSecondClick(windowMs: number = CONFIRM_WINDOW_MS): {
  armed: boolean;
  /** Arms on the first press; runs `confirmed` on a second press while armed. */
  press(confirmed: () => void): void;
} {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);

  const press = useCallback(
    (confirmed: () => void) => {
      stop();
      if (armed) {
        setArmed(false);
        confirmed();
        return;
      }
      setArmed(true);
      timer.current = setTimeout(() => {
        timer.current = null;
        setArmed(false);
      }, windowMs);
    },
    [armed, windowMs],
  );
  return { armed, press };
}
