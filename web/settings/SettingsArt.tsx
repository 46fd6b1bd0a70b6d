// The settings dialog's backdrop drawing: a few slow orbits around a core, in the accent
// colour, faint behind the page.
export function SettingsArt() {
  return (
    <svg className="settings-art" viewBox="0 0 200 300" preserveAspectRatio="xMidYMid slice" aria-hidden>
      <g fill="none" stroke="currentColor" strokeWidth="1.5">
        <circle cx="110" cy="150" r="28" />
        <circle cx="110" cy="150" r="58" strokeDasharray="4 6" />
        <circle cx="110" cy="150" r="92" />
        <circle cx="110" cy="150" r="130" strokeDasharray="2 8" />
        <path d="M20 250 C 70 190, 150 210, 190 120" />
        <path d="M30 40 C 90 90, 120 40, 190 70" />
      </g>
      <g fill="currentColor">
        <circle cx="110" cy="150" r="9" />
        <circle cx="168" cy="150" r="5" />
        <circle cx="45" cy="215" r="4" />
        <circle cx="178" cy="86" r="3" />
        <circle cx="70" cy="70" r="3" />
      </g>
    </svg>
  );
}
