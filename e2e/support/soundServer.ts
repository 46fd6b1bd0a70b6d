// A private PulseAudio server for a test: no devices of its own, one null sink whose monitor
// is the default source, so whatever the test plays into the sink is what a recording hears.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { tempDir, waitFor } from "./app.ts";

export interface SoundServer {
  /** The value of PULSE_SERVER that reaches this server. */
  address: string;
  /** Plays a tone of `hz` for `seconds` into the sink; resolves when it has been played. */
  playTone(hz: number, seconds: number): Promise<void>;
  stop(): void;
}

const SINK = "tarsel_test_mic";

/** A 16-bit mono WAV of a sine tone at half scale. */
function toneWav(hz: number, seconds: number, rate = 16000): Buffer {
  const frames = Math.round(seconds * rate);
  const data = Buffer.alloc(frames * 2);
  for (let i = 0; i < frames; i++) data.writeInt16LE(Math.round(16383 * Math.sin((2 * Math.PI * hz * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

export async function startSoundServer(): Promise<SoundServer> {
  const run = tempDir("tarsel-pulse-");
  const address = `unix:${join(run, "native")}`;
  const env = {
    ...process.env,
    HOME: run,
    XDG_RUNTIME_DIR: run,
    PULSE_RUNTIME_PATH: join(run, "pulse"),
    PULSE_STATE_PATH: join(run, "state"),
    PULSE_SERVER: address,
    DBUS_SESSION_BUS_ADDRESS: "",
  };
  // -n: no default script, so the server has exactly the devices the test makes.
  const daemon: ChildProcess = spawn(
    "pulseaudio",
    ["--daemonize=no", "--exit-idle-time=-1", "--system=false", "--use-pid-file=false", "-n", "--disallow-exit",
      "--disable-shm=true", `--log-target=file:${join(run, "pulse.log")}`,
      `--load=module-native-protocol-unix socket=${join(run, "native")} auth-anonymous=1`],
    { env, stdio: "ignore" },
  );
  const pactl = (...args: string[]) => execFileSync("pactl", args, { env, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  await waitFor("the sound server to answer", () => {
    if (daemon.exitCode !== null) throw new Error("pulseaudio exited; see its log in " + run);
    try {
      pactl("info");
      return true;
    } catch {
      return false;
    }
  });
  pactl("load-module", "module-null-sink", `sink_name=${SINK}`, "rate=48000", "channels=2");
  pactl("set-default-sink", SINK);
  pactl("set-default-source", `${SINK}.monitor`);
  return {
    address,
    playTone(hz, seconds) {
      const file = join(run, `tone-${hz}-${seconds}.wav`);
      writeFileSync(file, toneWav(hz, seconds));
      return new Promise((resolve, reject) => {
        const player = spawn("paplay", [`--device=${SINK}`, file], { env, stdio: "ignore" });
        player.on("error", reject);
        player.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`paplay exited with ${code}`))));
      });
    },
    stop() {
      daemon.kill("SIGTERM");
    },
  };
}
