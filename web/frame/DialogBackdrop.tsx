// The dimmed layer under a modal form, over the whole page: a press outside the form, or
// Escape inside it, asks the form to close (it may decline, e.g. while it holds edits).
import type { ReactNode } from "react";
import { createPortal } from "react-dom";

export function DialogBackdrop({ className, onDismiss, children }: { className: string; onDismiss(): void; children: ReactNode }) {
  return createPortal(
    <div
      className={`${className} hv-fade-in`}
      onMouseDown={(event) => event.target === event.currentTarget && onDismiss()}
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          event.stopPropagation();
          onDismiss();
        }
      }}
    >
      {children}
    </div>,
    document.body,
  );
}
