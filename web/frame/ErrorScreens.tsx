// Render-error containment: the whole-window screen of last resort, and the in-place screen
// that keeps one failing panel from taking the rest of the window down.
import { TriangleAlert, RotateCcw } from "lucide-react";
import { Component, type ErrorInfo, type ReactNode } from "react";

import { errorMessage } from "../foundation/ipc";
import { resetLocalData } from "../foundation/persist";

interface BoundaryState {
  error: unknown;
  failed: boolean;
}

interface BoundaryProps {
  children?: ReactNode;
  label?: string;
}

/** Catches, logs and remembers a render error; subclasses draw the screen. */
abstract class Boundary<P extends BoundaryProps> extends Component<P, BoundaryState> {
  override state: BoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error, failed: true };
  }

  protected abstract readonly where: string;

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`[error-boundary] ${this.where}`, error, info.componentStack ?? "");
  }

  protected clear = (): void => this.setState({ error: null, failed: false });
}

export function AppErrorScreen({ message }: { message: string }) {
  return (
    <div className="error-screen" role="alert">
      <div className="error-screen-card hv-glass hv-rise-in">
        <TriangleAlert className="error-screen-icon" size={28} strokeWidth={1.75} aria-hidden />
        <h1 className="error-screen-title hv-font-display">Tarsel hit an unexpected error.</h1>
        <p className="error-screen-text">
          Your work in open terminals may be affected. Reloading restarts the app; resetting local
          data clears saved settings/tabs if the error keeps happening.
        </p>
        <pre className="error-screen-message hv-selectable hv-scroll-thin">{message}</pre>
        <div className="error-screen-actions">
          <button
            type="button"
            className="frame-button frame-button-primary hv-press"
            onClick={() => globalThis.location.reload()}
          >
            Reload
          </button>
          <button
            type="button"
            className="frame-button hv-press"
            onClick={() => resetLocalData()}
          >
            Reset local data
          </button>
        </div>
      </div>
    </div>
  );
}

interface AppErrorBoundaryProps extends BoundaryProps {
  variant?: string;
}

export class AppErrorBoundary extends Boundary<AppErrorBoundaryProps> {
  protected get where(): string {
    return this.props.label ?? this.props.variant ?? "app";
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return <AppErrorScreen message={errorMessage(this.state.error)} />;
  }
}

export class PanelErrorBoundary extends Boundary<BoundaryProps> {
  protected get where(): string {
    return this.props.label ?? "panel";
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const message = errorMessage(this.state.error);
    return (
      <div className="panel-error" role="alert">
        <TriangleAlert className="panel-error-icon" size={20} strokeWidth={1.75} aria-hidden />
        <p className="panel-error-title">{`The "${this.where}" hit an error.`}</p>
        <p className="panel-error-message hv-selectable" title={message}>
          {message}
        </p>
        <button type="button" className="frame-button hv-press" onClick={this.clear}>
          <RotateCcw size={13} strokeWidth={1.75} aria-hidden />
          Try again
        </button>
      </div>
    );
  }
}
