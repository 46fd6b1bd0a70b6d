// The window's own title bar: the drag region, the product name and the window controls.
import { Minus, Palette, Settings, Square, X, type LucideIcon } from "lucide-react";
import { useCallback, useRef, useState, type MouseEvent, type Ref } from "react";

import {
  closeWindow,
  minimizeWindow,
  startDraggingWindow,
  toggleMaximizeWindow,
} from "../foundation/window";
import { ConnectionDot } from "./ConnectionDot";
import { CreditsPill } from "./CreditsPill";
import { openSettings } from "./frameSeams";
import { Popover } from "./Popover";
import { ThemePicker } from "./ThemePicker";

/** Without the shell's window object the controls simply do nothing. */
function windowCall(call: () => Promise<void>): void {
  call().catch(() => {});
}

function onBarPress(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  const target = event.target;
  // Presses inside portals and popovers bubble here through React but are not on the bar.
  if (!(target instanceof Element) || !event.currentTarget.contains(target)) return;
  if (target.closest(".titlebar-no-drag")) return;
  if (event.detail === 2) windowCall(toggleMaximizeWindow);
  else windowCall(startDraggingWindow);
}

interface TitleBarButtonProps {
  label: string;
  icon: LucideIcon;
  onClick(): void;
  className?: string;
  buttonRef?: Ref<HTMLButtonElement>;
  expanded?: boolean;
}

function TitleBarButton(props: TitleBarButtonProps) {
  const { label, icon: Icon, onClick, className, buttonRef, expanded } = props;
  return (
    <button
      ref={buttonRef}
      type="button"
      className={`titlebar-button hv-iconbtn${className ? ` ${className}` : ""}`}
      aria-label={label}
      title={label}
      aria-haspopup={expanded === undefined ? undefined : "dialog"}
      aria-expanded={expanded}
      onClick={onClick}
    >
      <Icon size={14} strokeWidth={1.75} aria-hidden />
    </button>
  );
}

export function TitleBar() {
  const [themesOpen, setThemesOpen] = useState(false);
  const themeButton = useRef<HTMLButtonElement>(null);
  const closeThemes = useCallback(() => setThemesOpen(false), []);

  return (
    <header className="titlebar titlebar-drag" onMouseDown={onBarPress}>
      <div className="titlebar-brand">
        <span className="titlebar-name hv-font-display">Tarsel</span>
        <ConnectionDot />
        <CreditsPill />
      </div>
      <div className="titlebar-controls titlebar-no-drag">
        <div className="titlebar-anchor">
          <TitleBarButton
            label="Theme"
            icon={Palette}
            buttonRef={themeButton}
            expanded={themesOpen}
            onClick={() => setThemesOpen((open) => !open)}
          />
          {themesOpen && (
            <Popover
              label="Themes"
              className="theme-popover"
              anchorRef={themeButton}
              onClose={closeThemes}
            >
              <ThemePicker onChosen={closeThemes} />
            </Popover>
          )}
        </div>
        <TitleBarButton label="Settings" icon={Settings} onClick={openSettings} />
        <span className="titlebar-divider" aria-hidden />
        <TitleBarButton label="Minimize" icon={Minus} onClick={() => windowCall(minimizeWindow)} />
        <TitleBarButton
          label="Maximize"
          icon={Square}
          onClick={() => windowCall(toggleMaximizeWindow)}
        />
        <TitleBarButton
          label="Close"
          icon={X}
          className="titlebar-close"
          onClick={() => windowCall(closeWindow)}
        />
      </div>
    </header>
  );
}
