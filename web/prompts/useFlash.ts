// A button label that shows a short outcome ("Copied") and then returns to normal.
import { useCallback, useEffect, useRef, useState } from "react";

export function useFlash<T>(): [T | null, (value: T, ms: number) => void] {
  const [shown, setShown] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const flash = useCallback((value: T, ms: number) => {
    if (timer.current) clearTimeout(timer.current);
    setShown(value);
    timer.current = setTimeout(() => {
      timer.current = null;
      setShown(null);
    }, ms);
  }, []);
  return [shown, flash];
}
