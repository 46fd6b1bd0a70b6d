// Which shell new terminals start, and the terminal font.
import { shellPlatform } from "../foundation/platform";
import { allowedShells, FONT_SIZE_RANGE, type ShellName } from "../foundation/settings";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { NumberField, PageHeading, Row } from "./controls";

const SHELL_LABELS: Record<ShellName, string> = {
  zsh: "zsh",
  bash: "bash",
  "powershell.exe": "PowerShell",
  "cmd.exe": "Command Prompt",
  "wsl.exe": "WSL",
};

export function ShellPage() {
  const shell = useWorkspaceStore((s) => s.shell);
  const fontSize = useWorkspaceStore((s) => s.fontSize);
  const fontFamily = useWorkspaceStore((s) => s.fontFamily);
  const { setShell, setFontSize, setFontFamily } = useWorkspaceStore.getState();
  const shells = allowedShells(shellPlatform());
  return (
    <div className="settings-page-body">
      <PageHeading title="Shell" subtitle="Default shell new terminals spawn." />
      <Row label="Default shell">
        {(id) => (
          <select
            id={id}
            className="settings-input"
            value={shell}
            onChange={(event) => setShell(event.target.value as ShellName)}
          >
            {shells.map((name) => (
              <option key={name} value={name}>
                {SHELL_LABELS[name]}
              </option>
            ))}
          </select>
        )}
      </Row>
      <Row label="Font size">
        {(id) => <NumberField id={id} value={fontSize} range={FONT_SIZE_RANGE} onCommit={setFontSize} />}
      </Row>
      <Row label="Font family">
        {(id) => (
          <input
            id={id}
            className="settings-input settings-text"
            type="text"
            spellCheck={false}
            value={fontFamily}
            onChange={(event) => setFontFamily(event.target.value)}
          />
        )}
      </Row>
    </div>
  );
}
