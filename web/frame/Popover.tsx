// A floating panel placed by its stylesheet class, then nudged back inside the window.
import { useEffect, useLayoutEffect, useRef, type CSSProperties, type ReactNode, type RefObject } from "react";

import { keepInside } from "./keepInside";

const EDGE_MARGIN = 8;

interface PopoverProps {
  /** Accessible name of the panel. */
  label: string;
  onClose(): void;
  /** The control that opened it: presses there are not "outside", and Escape returns focus. */
  anchorRef?: RefObject<HTMLElement | null>;
  className?: string;
  /** Placement the class cannot know, such as the pointer's position. */
  style?: CSSProperties;
  children: ReactNode;
}

function placeInside(panel: HTMLElement): void {
  panel.style.translate = "";
  const rect = panel.getBoundingClientRect();
  if (rect.width === 0 && rect.height === 0) return; // not laid out (hidden, or no layout)
  const root = document.documentElement;
  const viewport = {
    width: root.clientWidth || window.innerWidth,
    height: root.clientHeight || window.innerHeight,
  };
  const { dx, dy } = keepInside(rect, viewport, EDGE_MARGIN);
  // Client pixels and the panel's own pixels differ when the page is zoomed in some engines.
  const scale = panel.offsetWidth > 0 ? rect.width / panel.offsetWidth : 1;
  if (dx !== 0 || dy !== 0) panel.style.translate = `${dx / scale}px ${dy / scale}px`;
}

export function Popover({ label, onClose, anchorRef, className, style, children }: PopoverProps) {
  const panelRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const panel = panelRef.current;
    if (panel === null) return;
    placeInside(panel);
    panel.focus({ preventScroll: true });
    const onResize = () => placeInside(panel);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // The popover is the topmost thing: the key must not also reach a terminal or dialog.
      event.stopPropagation();
      event.preventDefault();
      onClose();
      anchorRef?.current?.focus();
    };
    const onPress = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Node)) return;
      if (panelRef.current?.contains(target) || anchorRef?.current?.contains(target)) return;
      onClose();
    };
    window.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("mousedown", onPress, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("mousedown", onPress, true);
    };
  }, [onClose, anchorRef]);

  return (
    <div
      ref={panelRef}
      role="dialog"
      aria-label={label}
      tabIndex={-1}
      className={`popover hv-pop-in${className ? ` ${className}` : ""}`}
      style={style}
    >
      {children}
    </div>
  );
}
