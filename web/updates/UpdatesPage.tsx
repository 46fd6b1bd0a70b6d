// The Updates page of the settings dialog.
export function UpdatesPage(_props: { reportUnsavedKey(flag: string, dirty: boolean): void }) {
  return <p>Updates are checked when the app starts.</p>;
}
