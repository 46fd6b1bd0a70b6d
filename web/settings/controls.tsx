// The building blocks every settings page uses: its heading, labelled rows, a switch and
// a number field that only commits on leaving.
import { useId, useState, type ReactNode } from "react";

import { committedNumber, type NumberRange } from "./numberText";

export function PageHeading({ title, subtitle }: { title: string; subtitle?: string }) {
  return (
    <header className="settings-heading">
      <h3 className="settings-heading-title">{title}</h3>
      {subtitle !== undefined && <p className="settings-heading-subtitle">{subtitle}</p>}
    </header>
  );
}

interface RowProps {
  label: string;
  /** Renders the control, given the id its label points at. */
  children(id: string): ReactNode;
  note?: string;
}

export function Row({ label, children, note }: RowProps) {
  const id = useId();
  return (
    <div className="settings-row-block">
      <div className="settings-row">
        <label className="settings-row-label" htmlFor={id}>
          {label}
        </label>
        <div className="settings-row-control">{children(id)}</div>
      </div>
      {note !== undefined && <p className="settings-note">{note}</p>}
    </div>
  );
}

interface ToggleProps {
  id: string;
  on: boolean;
  onChange(on: boolean): void;
}

export function Toggle({ id, on, onChange }: ToggleProps) {
  return (
    <button
      id={id}
      type="button"
      role="switch"
      aria-checked={on}
      className={`settings-toggle${on ? " is-on" : ""}`}
      onClick={() => onChange(!on)}
    >
      <span className="settings-toggle-knob" aria-hidden />
    </button>
  );
}

interface LeaveFieldProps {
  id: string;
  /** What the field shows while the user is not typing. */
  shown: string;
  /** Called with the typed text when the user leaves the field (or presses Enter). */
  onLeave(text: string): void;
  className?: string;
  inputMode?: "decimal" | "text";
}

/** A text field that shows the typed text while editing and hands it over on leaving. */
export function LeaveField({ id, shown, onLeave, className, inputMode }: LeaveFieldProps) {
  // The typed text while the user edits; null shows `shown`.
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      id={id}
      className={`settings-input ${className ?? ""}`}
      type="text"
      inputMode={inputMode}
      spellCheck={false}
      value={typed ?? shown}
      onChange={(event) => setTyped(event.target.value)}
      onBlur={() => {
        if (typed === null) return;
        setTyped(null);
        onLeave(typed);
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
      }}
    />
  );
}

interface NumberFieldProps {
  id: string;
  value: number;
  range: NumberRange;
  onCommit(value: number): void;
}

/** Commits a finite number clamped to the range; anything else shows the stored value again. */
export function NumberField({ id, value, range, onCommit }: NumberFieldProps) {
  return (
    <LeaveField
      id={id}
      className="settings-number"
      inputMode="decimal"
      shown={String(value)}
      onLeave={(text) => {
        const next = committedNumber(text, range);
        if (next !== null) onCommit(next);
      }}
    />
  );
}
