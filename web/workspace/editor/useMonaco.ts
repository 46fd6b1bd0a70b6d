// The code editor's API once its chunk has loaded, or why it did not load.
import { useEffect, useState } from "react";

import { errorMessage } from "../../foundation/ipc";
import { loadMonaco, type MonacoApi } from "./loadMonaco";

export function useMonaco(): { api: MonacoApi | null; loadError: string | null } {
  const [api, setApi] = useState<MonacoApi | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    loadMonaco().then(
      (loaded) => live && setApi(loaded),
      (err: unknown) => {
        console.error("[editor] the code editor did not load", err);
        if (live) setLoadError(errorMessage(err));
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return { api, loadError };
}
