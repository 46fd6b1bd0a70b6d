// A layout drawn small: one cell per pane on the layout's own grid.
import type { CSSProperties } from "react";

import type { Layout } from "../workspace/records";
import "./wizard.css";

export function LayoutMiniature({ layout }: { layout: Layout }) {
  const style: CSSProperties = {
    gridTemplateColumns: `repeat(${layout.columns}, minmax(0, 1fr))`,
    gridTemplateRows: `repeat(${layout.rows}, minmax(0, 1fr))`,
  };
  return (
    <span className="hv-wiz-mini" style={style} aria-hidden="true">
      {Array.from({ length: layout.panes }, (_, i) => (
        <span key={i} className="hv-wiz-mini-cell" />
      ))}
    </span>
  );
}
