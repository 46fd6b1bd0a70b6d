// The sections of the settings dialog, in the order the list shows them.
import {
  Bell,
  Brush,
  Code2,
  Download,
  Keyboard,
  KeyRound,
  Link2,
  Mic,
  TerminalSquare,
  UserRound,
  type LucideIcon,
} from "lucide-react";
import type { ComponentType } from "react";

import { AccountPage } from "../platform/AccountPage";
import { PlatformConnectionPage } from "../platform/PlatformConnectionPage";
import { UpdatesPage } from "../updates/UpdatesPage";
import { ByokPage } from "./ByokPage";
import { EditorPage } from "./EditorPage";
import { ShellPage } from "./ShellPage";
import { ShortcutsPage } from "./ShortcutsPage";
import { ThemePage } from "./ThemePage";
import { VoicePage } from "./VoicePage";
import { WorkspacePage } from "./WorkspacePage";

export interface SettingsPageProps {
  /** Raises or lowers one of the dialog's unsaved-key flags. */
  reportUnsavedKey(flag: string, dirty: boolean): void;
}

export interface SettingsSection {
  id: string;
  label: string;
  Icon: LucideIcon;
  Page: ComponentType<SettingsPageProps>;
}

export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  { id: "account", label: "Account", Icon: UserRound, Page: AccountPage },
  { id: "platform", label: "Platform Connection", Icon: Link2, Page: PlatformConnectionPage },
  { id: "byok", label: "BYOK", Icon: KeyRound, Page: ByokPage },
  { id: "shell", label: "Shell", Icon: TerminalSquare, Page: ShellPage },
  { id: "editor", label: "Editor", Icon: Code2, Page: EditorPage },
  { id: "theme", label: "Theme", Icon: Brush, Page: ThemePage },
  { id: "shortcuts", label: "Keyboard Shortcuts", Icon: Keyboard, Page: ShortcutsPage },
  { id: "updates", label: "Updates", Icon: Download, Page: UpdatesPage },
  { id: "workspace", label: "Workspace", Icon: Bell, Page: WorkspacePage },
  { id: "voice", label: "Voice", Icon: Mic, Page: VoicePage },
];
