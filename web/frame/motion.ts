// Decorative motion (the logo's breathing glow) runs only while the user is about.
// Without a GPU every animated frame is a full software repaint, and an always-on
// glow alone would keep a core busy on an idle home view.
import { AMBIENT_ACTIVE_MS } from "./AmbientBackground";

const EVENTS = ["pointermove", "pointerdown", "wheel", "keydown"] as const;

/** Marks the document element `data-motion="active"` for a while after any input. */
export function startMotionTracking(
  root: HTMLElement = document.documentElement,
  target: Window = window,
  activeMs: number = AMBIENT_ACTIVE_MS,
): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const wake = () => {
    root.dataset.motion = "active";
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      delete root.dataset.motion;
    }, activeMs);
  };
  for (const type of EVENTS) target.addEventListener(type, wake, { passive: true });
  wake();
  return () => {
    for (const type of EVENTS) target.removeEventListener(type, wake);
    if (timer !== null) clearTimeout(timer);
    timer = null;
    delete root.dataset.motion;
  };
}
