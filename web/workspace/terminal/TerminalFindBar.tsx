// The find bar over a terminal pane: searches the scrollback as the user types.
import { CaseSensitive, ChevronDown, ChevronUp, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import type { FindResults, FindStep, TerminalEssentials } from "./terminalEssentials";

interface TerminalFindBarProps {
  essentials: TerminalEssentials;
  results: FindResults | null;
  /** Rises each time the bar is asked for again: it then takes the focus back. */
  requests: number;
}

export function resultsLabel(results: FindResults | null): string {
  if (results === null) return "";
  if (results.count === 0) return "No results";
  const at = results.index >= 0 ? `${results.index + 1} of ` : "";
  return `${at}${results.count}`;
}

export function TerminalFindBar({ essentials, results, requests }: TerminalFindBarProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const [text, setText] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);

  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [requests]);

  const search = (query: string, matchCase: boolean, step: FindStep = "next"): void =>
    essentials.find({ text: query, caseSensitive: matchCase }, step);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>): void => {
    if (event.key === "Enter") {
      event.preventDefault();
      search(text, caseSensitive, event.shiftKey ? "previous" : "next");
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      essentials.closeFind();
    }
  };

  const label = resultsLabel(results);
  const none = results?.count === 0;
  return (
    <div className="hv-term-find" role="search" aria-label="Find in terminal">
      <input
        ref={inputRef}
        className={`hv-term-find-input${none ? " hv-term-find-none" : ""}`}
        type="text"
        value={text}
        placeholder="Find"
        aria-label="Find in terminal"
        spellCheck={false}
        onChange={(event) => {
          setText(event.target.value);
          search(event.target.value, caseSensitive, "refine");
        }}
        onKeyDown={onKeyDown}
      />
      <span className="hv-term-find-count" aria-live="polite">
        {label}
      </span>
      <button
        type="button"
        className={`hv-term-find-button${caseSensitive ? " hv-term-find-on" : ""}`}
        aria-label="Match case"
        aria-pressed={caseSensitive}
        title="Match case"
        onClick={() => {
          setCaseSensitive(!caseSensitive);
          search(text, !caseSensitive, "refine");
          inputRef.current?.focus();
        }}
      >
        <CaseSensitive size={15} strokeWidth={1.75} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="hv-term-find-button"
        aria-label="Previous match"
        title="Previous match (Shift+Enter)"
        onClick={() => search(text, caseSensitive, "previous")}
      >
        <ChevronUp size={15} strokeWidth={1.75} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="hv-term-find-button"
        aria-label="Next match"
        title="Next match (Enter)"
        onClick={() => search(text, caseSensitive)}
      >
        <ChevronDown size={15} strokeWidth={1.75} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="hv-term-find-button"
        aria-label="Close find bar"
        title="Close (Escape)"
        onClick={() => essentials.closeFind()}
      >
        <X size={15} strokeWidth={1.75} aria-hidden="true" />
      </button>
    </div>
  );
}
