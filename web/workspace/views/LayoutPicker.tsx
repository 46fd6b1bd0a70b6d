// The top bar's layout button and its popover of the nine layouts drawn as miniature grids.
import { LayoutGrid } from "lucide-react";
import { useCallback, useRef, useState } from "react";

import { Popover } from "../../frame/Popover";
import { LAYOUTS, layoutById } from "../layouts";
import type { Layout } from "../records";
import { useWorkspaceStore } from "../workspaceStore";
import { setLayoutAsking } from "./guardedActions";
import "./views.css";

function MiniGrid({ layout }: { layout: Layout }) {
  return (
    <span
      className="hv-layout-mini"
      style={{ gridTemplateColumns: `repeat(${layout.columns}, minmax(0, 1fr))` }}
      aria-hidden="true"
    >
      {Array.from({ length: layout.panes }, (_, i) => (
        <span key={i} className="hv-layout-mini-cell" />
      ))}
    </span>
  );
}

function LayoutOption(props: { layout: Layout; chosen: boolean; onChoose: () => void }) {
  const { layout, chosen } = props;
  return (
    <button
      type="button"
      className={`hv-layout-option${chosen ? " hv-layout-current" : ""}`}
      aria-pressed={chosen}
      title={`${layout.panes} ${layout.panes === 1 ? "pane" : "panes"}`}
      onClick={props.onChoose}
    >
      <MiniGrid layout={layout} />
      <span className="hv-layout-option-label">{layout.label}</span>
    </button>
  );
}

export function LayoutPicker() {
  const current = useWorkspaceStore((state) => layoutById(state.activeTab().layoutId));
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setOpen(false), []);

  const choose = (layout: Layout) => {
    setOpen(false);
    if (layout.id !== current.id) setLayoutAsking(layout.id);
  };

  return (
    <div className="hv-layout-anchor">
      <button
        ref={button}
        type="button"
        className="hv-layout-button hv-press"
        title="Change layout"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <LayoutGrid size={14} strokeWidth={1.75} aria-hidden="true" />
        {current.label}
      </button>
      {open && (
        <Popover label="Layouts" className="hv-layout-popover" anchorRef={button} onClose={close}>
          <div className="hv-layout-options">
            {LAYOUTS.map((layout) => (
              <LayoutOption
                key={layout.id}
                layout={layout}
                chosen={layout.id === current.id}
                onChoose={() => choose(layout)}
              />
            ))}
          </div>
        </Popover>
      )}
    </div>
  );
}
