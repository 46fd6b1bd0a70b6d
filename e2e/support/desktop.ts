// A desktop in a test's home folder whose handler for web links records them instead of
// starting a browser, which cannot run here.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

/** Makes the recorder the handler for http(s) links in `home`; returns what it got so far. */
export function installLinkRecorder(home: string): () => string[] {
  const opened = join(home, "opened.txt");
  const handler = join(home, "handler.sh");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(handler, 0o755);
  mkdirSync(join(home, ".local/share/applications"), { recursive: true });
  writeFileSync(join(home, ".local/share/applications/tarsel-e2e-handler.desktop"), [
    "[Desktop Entry]", "Type=Application", "Name=E2E handler", `Exec=${handler} %u`, "NoDisplay=true",
    "MimeType=x-scheme-handler/https;x-scheme-handler/http;", "",
  ].join("\n"));
  mkdirSync(join(home, ".config"), { recursive: true });
  writeFileSync(join(home, ".config/mimeapps.list"), ["[Default Applications]",
    "x-scheme-handler/https=tarsel-e2e-handler.desktop",
    "x-scheme-handler/http=tarsel-e2e-handler.desktop", ""].join("\n"));
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
}
