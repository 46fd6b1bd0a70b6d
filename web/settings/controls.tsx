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

interface NumberFieldProps {
  id: string;
  value: number;
  range: NumberRange;
  onCommit(value: number): void;
}

export function NumberField({ id, value, range, onCommit }: NumberFieldProps) {
  // The typed text while the user edits; null shows the stored value.
  const [typed, setTyped] = useState<string | null>(null);
  const commit = () => {
    if (typed === null) return;
    const next = committedNumber(typed, range);
    setTyped(null);
    if (next !== null) onCommit(next);
  };
  return (
    <input
      id={id}
      className="settings-input settings-number"
      type="text"
      inputMode="decimal"
      value={typed ?? String(value)}
      onChange={(event) => setTyped(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
      }}
    />
  );
}
