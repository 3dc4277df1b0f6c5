// The connected phone as a microphone of the voice chain: the entry "Verbundenes …" in voMic.
import { el, load } from "../shell";
import { voice, voOpenMic, setMicSource } from "../voice";
import { REMOTE_MIC, remote, type Session } from "./session";

const STORED = "ravik-vo-mic";
let lastChosen = false;

const ready = (s: Session | null): s is Session => !!s && !s.ended && !!s.inStream && s.dc?.readyState === "open";

// Keeps the entry exactly while the phone's stream and an open channel exist. Its fallback never
// goes through the change event, so the stored choice stays the phone for the next session.
export function remoteMicOption(keep?: boolean): void {
  const sel = el<HTMLSelectElement>("voMic");
  if (!sel) return;
  const s = remote.cur;
  let opt = sel.querySelector<HTMLOptionElement>(`option[value="${REMOTE_MIC}"]`);
  if (ready(s)) {
    if (!opt) {
      opt = document.createElement("option");
      opt.value = REMOTE_MIC;
      sel.appendChild(opt);
    }
    const text = "Verbundenes " + s.name;
    if (opt.textContent !== text) opt.textContent = text;
    if (keep ?? load(STORED) === REMOTE_MIC) sel.value = REMOTE_MIC;
  } else if (opt) {
    const was = sel.value === REMOTE_MIC;
    opt.remove();
    if (was) {
      sel.value = "";
      if (voice.on) void voOpenMic().catch(() => {});
    }
  }
  lastChosen = sel.value === REMOTE_MIC;
}

export function remoteMicReady(): void {
  remoteMicOption();
  if (lastChosen && voice.on) void voOpenMic().catch(() => {});
}

export const micChosen = (): boolean => el<HTMLSelectElement>("voMic")?.value === REMOTE_MIC && ready(remote.cur);

export function micCaption(): string {
  const sel = el<HTMLSelectElement>("voMic");
  const o = sel?.selectedOptions[0];
  return sel && sel.value && o ? o.textContent ?? "" : "Standard-Mikrofon";
}

// The voice chain refills its lists from the devices; the entry comes back as it was chosen.
export function wireMic(onChange: () => void): void {
  setMicSource((id) => {
    const s = remote.cur;
    if (id !== REMOTE_MIC || !ready(s)) return null;
    // Clones: the chain stops its tracks when it closes, the phone's own track must go on.
    return new MediaStream(s.inStream!.getAudioTracks().map((t) => t.clone()));
  });
  const sel = el<HTMLSelectElement>("voMic");
  if (!sel) return;
  sel.addEventListener("change", () => {
    lastChosen = sel.value === REMOTE_MIC;
    onChange();
  });
  new MutationObserver(() => {
    if (ready(remote.cur) && !sel.querySelector(`option[value="${REMOTE_MIC}"]`)) remoteMicOption(lastChosen);
  }).observe(sel, { childList: true });
}
