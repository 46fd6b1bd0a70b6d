// The code editor's preferences.
import { TAB_SIZE_RANGE } from "../foundation/settings";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { NumberField, PageHeading, Row, Toggle } from "./controls";

export function EditorPage() {
  const tabSize = useWorkspaceStore((s) => s.tabSize);
  const wordWrap = useWorkspaceStore((s) => s.wordWrap);
  const minimap = useWorkspaceStore((s) => s.minimap);
  const { setTabSize, setWordWrap, setMinimap } = useWorkspaceStore.getState();
  return (
    <div className="settings-page-body">
      <PageHeading title="Editor" subtitle="Code editor preferences." />
      <Row label="Tab size">
        {(id) => <NumberField id={id} value={tabSize} range={TAB_SIZE_RANGE} onCommit={setTabSize} />}
      </Row>
      <Row label="Word wrap">{(id) => <Toggle id={id} on={wordWrap} onChange={setWordWrap} />}</Row>
      <Row label="Minimap">{(id) => <Toggle id={id} on={minimap} onChange={setMinimap} />}</Row>
    </div>
  );
}
