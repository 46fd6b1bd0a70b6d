// The theme picker as a settings page.
import { ThemePicker } from "../frame/ThemePicker";
import { PageHeading } from "./controls";

const stayOpen = (): void => {};

export function ThemePage() {
  return (
    <div className="settings-page-body">
      <PageHeading title="Theme" subtitle="Applies to UI chrome, terminal palette, and editor." />
      <ThemePicker onChosen={stayOpen} />
    </div>
  );
}
