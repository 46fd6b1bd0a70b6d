// The terminal's own context menu, in place of the web view's editing menu.
import { useEffect, useLayoutEffect, useRef, type KeyboardEvent } from "react";

import { keepInside } from "../../frame/keepInside";
import type { TerminalEssentials } from "./terminalEssentials";

const EDGE_MARGIN = 8;

interface MenuItem {
  label: string;
  shortcut: string;
  run(essentials: TerminalEssentials): void;
  needsSelection?: boolean;
}

const ITEMS: readonly MenuItem[] = [
  { label: "Copy", shortcut: "Ctrl+Shift+C", run: (e) => e.copy(), needsSelection: true },
  { label: "Paste", shortcut: "Ctrl+Shift+V", run: (e) => e.paste() },
  { label: "Select all", shortcut: "", run: (e) => e.selectAll() },
  { label: "Clear", shortcut: "", run: (e) => e.clear() },
  { label: "Find", shortcut: "Ctrl+Shift+F", run: (e) => e.openFind() },
];

interface TerminalContextMenuProps {
  essentials: TerminalEssentials;
  x: number;
  y: number;
  hasSelection: boolean;
}

export function TerminalContextMenu(props: TerminalContextMenuProps) {
  const { essentials, x, y, hasSelection } = props;
  const menuRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!menu) return;
    const rect = menu.getBoundingClientRect();
    const root = document.documentElement;
    const viewport = { width: root.clientWidth, height: root.clientHeight };
    const { dx, dy } = keepInside(rect, viewport, EDGE_MARGIN);
    menu.style.translate = dx !== 0 || dy !== 0 ? `${dx}px ${dy}px` : "";
    menu.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus({ preventScroll: true });
  }, [x, y]);

  useEffect(() => {
    const close = (): void => essentials.closeMenu();
    const onPress = (event: MouseEvent): void => {
      if (event.target instanceof Node && menuRef.current?.contains(event.target)) return;
      close();
    };
    document.addEventListener("mousedown", onPress, true);
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
    };
  }, [essentials]);

  const choose = (item: MenuItem): void => {
    essentials.closeMenu();
    // Paste and find move the focus themselves; the rest leave it with the terminal.
    if (item.label !== "Find") essentials.focusTerminal();
    item.run(essentials);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const buttons = [...(menuRef.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])]
      .filter((button) => !button.disabled);
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (event.key === "Escape") {
      essentials.closeMenu();
      essentials.focusTerminal();
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      const step = event.key === "ArrowDown" ? 1 : -1;
      buttons[(at + step + buttons.length) % buttons.length]?.focus();
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <div
      ref={menuRef}
      role="menu"
      aria-label="Terminal"
      className="hv-term-menu hv-pop-in"
      style={{ left: x, top: y }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {ITEMS.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className="hv-term-menu-item"
          disabled={item.needsSelection === true && !hasSelection}
          onClick={() => choose(item)}
        >
          <span>{item.label}</span>
          {item.shortcut !== "" && <kbd>{item.shortcut}</kbd>}
        </button>
      ))}
    </div>
  );
}
