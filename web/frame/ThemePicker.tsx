// The theme popover's grid: one card per built-in theme, drawn in that theme's own colours.
import type { CSSProperties } from "react";

import { THEMES, type FullTheme } from "../foundation/themes";
import { useWorkspaceStore } from "../workspace/workspaceStore";

interface ThemeCardProps {
  theme: FullTheme;
  current: boolean;
  onChoose(): void;
}

const dot = (size: number, colour: string): CSSProperties => ({
  width: size,
  height: size,
  background: colour,
});

function ThemeCard({ theme, current, onChoose }: ThemeCardProps) {
  const { ui, terminal } = theme;
  return (
    <button
      type="button"
      className={`theme-card hv-press${current ? " theme-card-current" : ""}`}
      data-theme-name={theme.name}
      aria-label={theme.name}
      aria-pressed={current}
      title={theme.name}
      onClick={onChoose}
    >
      <span className="theme-card-band" style={{ background: ui.surface }}>
        <span className="theme-card-dot" style={dot(16, ui.accentOrange)} />
        <span className="theme-card-palette">
          <span className="theme-card-dot" style={dot(12, terminal.green)} />
          <span className="theme-card-dot" style={dot(12, terminal.blue)} />
          <span className="theme-card-dot" style={dot(12, terminal.magenta)} />
        </span>
      </span>
      <span className="theme-card-strip" style={{ background: ui.bg }}>
        <span className="theme-card-name" style={{ color: ui.text }}>
          {theme.name}
        </span>
        <span className="theme-card-kind" style={{ color: ui.text2 }}>
          {theme.kind}
        </span>
      </span>
    </button>
  );
}

export function ThemePicker({ onChosen }: { onChosen(): void }) {
  const current = useWorkspaceStore((state) => state.themeName);
  const setTheme = useWorkspaceStore((state) => state.setTheme);
  return (
    <div className="theme-picker hv-scroll-thin">
      {THEMES.map((theme) => (
        <ThemeCard
          key={theme.name}
          theme={theme}
          current={theme.name === current}
          onChoose={() => {
            setTheme(theme.name);
            onChosen();
          }}
        />
      ))}
    </div>
  );
}
