// The one storage warning of a page load, shown under the title bar until dismissed.
import { TriangleAlert } from "lucide-react";
import { useEffect, useState } from "react";

import { onPersistWarning } from "../foundation/persist";

export function StorageWarningBanner() {
  const [message, setMessage] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);

  // The banner lives as long as the page; a warning raised before this is handed over at once.
  useEffect(() => onPersistWarning(setMessage), []);

  if (message === null || dismissed) return null;
  return (
    <div className="storage-warning hv-fade-in" role="alert">
      <TriangleAlert className="storage-warning-icon" size={14} strokeWidth={2} aria-hidden />
      <span className="storage-warning-text hv-selectable">{message}</span>
      <button
        type="button"
        className="storage-warning-dismiss hv-press"
        onClick={() => setDismissed(true)}
      >
        Dismiss
      </button>
    </div>
  );
}
