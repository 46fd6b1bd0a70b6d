// The panel's shared notes: the error strip and a centred title with a hint.
export function ErrorStrip({ message }: { message: string | null }) {
  if (message === null) return null;
  return (
    <p className="hv-wt-error" role="alert">
      {message}
    </p>
  );
}

export function Placeholder({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="hv-wt-placeholder">
      <p className="hv-wt-placeholder-title">{title}</p>
      <p>{hint}</p>
    </div>
  );
}
