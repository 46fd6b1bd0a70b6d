// The floating dictation pill: grip, microphone button and a status area that opens on
// hover and while a recording is under way.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

import { configureVoice } from "./configure";
import { bindVoiceShortcut } from "./globalShortcut";
import { barHeights } from "./levelMeter";
import { useVoiceRecorder } from "./useVoiceRecorder";
import { useVoiceStore } from "./voiceStore";
import { captureVoiceTarget } from "./voiceTarget";
import { clampWidgetPosition, loadWidgetPosition, saveWidgetPosition, type Point } from "./widgetPosition";
import "./voice.css";

const windowSize = () => ({ width: window.innerWidth, height: window.innerHeight });

function useWidgetPosition() {
  const [pos, setPos] = useState<Point>(() => {
    const { width, height } = windowSize();
    return clampWidgetPosition(loadWidgetPosition(height), width, height);
  });
  useEffect(() => {
    const onResize = () => setPos((p) => clampWidgetPosition(p, window.innerWidth, window.innerHeight));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return [pos, setPos] as const;
}

export function VoiceWidget() {
  const voice = useVoiceRecorder();
  const { recorder } = voice;
  const mode = useVoiceStore((s) => s.settings.recordingMode);
  const hotkey = useVoiceStore((s) => s.settings.hotkey);
  const ptt = mode === "ptt";
  const [pos, setPos] = useWidgetPosition();
  const [hover, setHover] = useState(false);
  const grab = useRef<{ dx: number; dy: number } | null>(null);

  useEffect(configureVoice, []);

  useEffect(
    () =>
      bindVoiceShortcut(hotkey, (state) => {
        if (ptt) {
          if (state === "Pressed") void recorder.pttPress(captureVoiceTarget);
          else void recorder.end();
        } else if (state === "Pressed") {
          if (recorder.current.state === "idle") recorder.captureTarget(captureVoiceTarget);
          void recorder.toggle();
        }
      }),
    [hotkey, ptt, recorder],
  );

  const listening = voice.state === "listening";
  const processing = voice.state === "processing";
  const expanded = hover || listening || processing;

  const onGripDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    grab.current = { dx: e.clientX - pos.x, dy: e.clientY - pos.y };
  };
  const onGripMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const g = grab.current;
    if (!g) return;
    setPos(clampWidgetPosition({ x: e.clientX - g.dx, y: e.clientY - g.dy }, window.innerWidth, window.innerHeight));
  };
  const onGripUp = () => {
    if (!grab.current) return;
    grab.current = null;
    setPos((p) => {
      saveWidgetPosition(p);
      return p;
    });
  };

  let status: React.ReactNode;
  if (listening) {
    status = (
      <div className="vw-meter" aria-label="Input level">
        {barHeights(voice.level).map((h, i) => (
          <span key={i} className="vw-bar" style={{ height: `${h}%` }} />
        ))}
      </div>
    );
  } else if (voice.error !== null) {
    status = (
      <span className="vw-status vw-error" title={voice.error}>
        {voice.error}
      </span>
    );
  } else {
    status = <span className="vw-status">{processing ? "Transcribing…" : "TarselVoice"}</span>;
  }

  return (
    <div
      className={`vw-pill${listening ? " vw-listening" : ""}`}
      style={{ left: pos.x, top: pos.y }}
      data-voice-state={voice.state}
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
    >
      <div
        className="vw-grip"
        title="Drag to move"
        onPointerDown={onGripDown}
        onPointerMove={onGripMove}
        onPointerUp={onGripUp}
        onPointerCancel={onGripUp}
      />
      <button
        type="button"
        className={`vw-mic${processing ? " vw-processing" : ""}`}
        title={ptt ? "Hold to talk" : "Click to record"}
        aria-label={ptt ? "Hold to talk" : "Click to record"}
        onMouseDown={(e) => {
          // Keeps focus where the user was typing, so the text can go there.
          e.preventDefault();
          if (!ptt) return;
          recorder.captureTarget(captureVoiceTarget);
          void recorder.begin();
        }}
        onMouseUp={() => ptt && void recorder.end()}
        onMouseLeave={() => ptt && recorder.current.state === "listening" && void recorder.end()}
        onClick={() => {
          if (ptt) return;
          if (recorder.current.state === "idle") recorder.captureTarget(captureVoiceTarget);
          void recorder.toggle();
        }}
      >
        {processing ? <span className="vw-spinner" /> : <MicIcon />}
      </button>
      {expanded && <div className="vw-status-area">{status}</div>}
    </div>
  );
}

function MicIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden>
      <rect x="9" y="3" width="6" height="11" rx="3" />
      <path d="M5 11a7 7 0 0 0 14 0M12 18v3" />
    </svg>
  );
}
