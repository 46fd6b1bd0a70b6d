// One plate per terminal count, each with a miniature of the grid it opens.
import { LayoutMiniature } from "./LayoutMiniature";
import { layoutForCount, TERMINAL_COUNTS, terminalCaption } from "./wizardState";
import "./wizard.css";

interface TerminalCountPlatesProps {
  count: number;
  onChoose: (count: number) => void;
}

export function TerminalCountPlates({ count, onChoose }: TerminalCountPlatesProps) {
  return (
    <section className="hv-wiz-section" aria-labelledby="hv-wiz-count-heading">
      <h2 id="hv-wiz-count-heading" className="hv-panel-heading">
        How many terminals?
      </h2>
      <div className="hv-wiz-plates">
        {TERMINAL_COUNTS.map((n) => {
          const chosen = n === count;
          return (
            <button
              key={n}
              type="button"
              className={`hv-wiz-plate hv-plate hv-press${chosen ? " hv-plate-active" : ""}`}
              aria-pressed={chosen}
              onClick={() => onChoose(n)}
            >
              <LayoutMiniature layout={layoutForCount(n)} />
              <span className="hv-wiz-plate-caption">{terminalCaption(n)}</span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
