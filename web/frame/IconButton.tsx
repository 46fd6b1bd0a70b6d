// A square button that shows only an icon; its label is the accessible name and the tooltip.
import type { LucideIcon } from "lucide-react";

import "./views.css";

interface IconButtonProps {
  label: string;
  icon: LucideIcon;
  onClick: () => void;
  /** Marks a toggle; left out for plain actions. */
  pressed?: boolean;
  className?: string;
  iconSize?: number;
}

export function IconButton(props: IconButtonProps) {
  const { label, icon: Icon, pressed, className, iconSize = 15 } = props;
  return (
    <button
      type="button"
      className={`hv-icon-button hv-iconbtn${className ? ` ${className}` : ""}`}
      aria-label={label}
      aria-pressed={pressed}
      title={label}
      onClick={props.onClick}
    >
      <Icon size={iconSize} strokeWidth={1.75} aria-hidden="true" />
    </button>
  );
}
