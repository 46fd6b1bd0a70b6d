// The workspace's tabs, shown by title. Read-only until tabs can be managed here.
import { useWorkspaceStore } from "../workspace/workspaceStore";
import "./views.css";

export function TabBarPlaceholder() {
  const tabs = useWorkspaceStore((state) => state.tabs);
  const activeId = useWorkspaceStore((state) => state.activeTab().id);
  return (
    <div className="hv-tabbar" role="tablist" aria-label="Tabs">
      {tabs.map((tab) => (
        <span
          key={tab.id}
          role="tab"
          aria-selected={tab.id === activeId}
          className={`hv-tabbar-tab${tab.id === activeId ? " hv-tabbar-tab-active" : ""}`}
        >
          <span className={`hv-tabbar-dot hv-tab-${tab.color}`} aria-hidden="true" />
          <span className="hv-tabbar-title">{tab.title}</span>
        </span>
      ))}
    </div>
  );
}
