// A destructive button's second-click confirmation: arming names its target and expires.
import { useCallback, useEffect, useRef, useState } from "react";

export interface Armed<T> {
  target: T | null;
  /** Arms for `ms`; `onExpire` runs when the time passes without a disarm. */
  arm(target: T, ms: number, onExpire?: () => void): void;
  disarm(): void;
}

export function useArmed<T>(): Armed<T> {
  const [target, setTarget] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const arm = useCallback((next: T, ms: number, onExpire?: () => void) => {
    stop();
    setTarget(next);
    timer.current = setTimeout(() => {
      timer.current = null;
      setTarget(null);
      onExpire?.();
    }, ms);
  }, []);
  const disarm = useCallback(() => {
    stop();
    setTarget(null);
  }, []);
  useEffect(() => stop, []);
  return { target, arm, disarm };
}

/** A status line that clears itself after `ms`. */
export function useFleetingText(ms: number): [string | null, (text: string | null) => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  const show = useCallback(
    (next: string | null) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = next === null ? null : setTimeout(() => setText(null), ms);
      setText(next);
    },
    [ms],
  );
  return [text, show];
}
