// A reference card per keyboard shortcut; the shortcuts themselves live with their actions.
import { PageHeading } from "./controls";
import { modifierLabel, SHORTCUTS } from "./shortcuts";

export function ShortcutsPage() {
  const mod = modifierLabel(globalThis.navigator?.platform ?? "");
  return (
    <div className="settings-page-body">
      <PageHeading title="Keyboard Shortcuts" />
      <ul className="settings-shortcuts">
        {SHORTCUTS.map(({ keys, action }) => (
          <li key={action} className="settings-shortcut">
            <span className="settings-shortcut-action">{action}</span>
            <kbd className="settings-keycap">{mod + keys}</kbd>
          </li>
        ))}
      </ul>
    </div>
  );
}
