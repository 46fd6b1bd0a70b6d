import { useEffect, useState } from "react";

import { getVersion } from "./foundation/appInfo";
import { useLaunchStore } from "./foundation/launchStore";

export function App() {
  const folders = useLaunchStore((state) => state.folders);
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    // Without the native bridge there is simply no version line.
    getVersion().then(
      (v) => live && setVersion(v),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="home">
      <h1>Tarsel</h1>
      {version !== null && <p className="home-version">Version {version}</p>}
      {folders.length > 0 && (
        <section aria-label="Opened folders">
          <h2>Opened folders</h2>
          <ul className="home-folders">
            {folders.map((folder) => (
              <li key={folder}>{folder}</li>
            ))}
          </ul>
        </section>
      )}
    </main>
  );
}
