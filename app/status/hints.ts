// Start-up hints: the page opened as a file while the helper runs, and a browser without graphics acceleration.
import { bridgeBase, request } from "../client";
import { el, load, log, save, toast } from "../shell";

const PROBE_MS = 1500;
const GPU_HINT_MS = 4000;

async function headOk(url: string): Promise<boolean> {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), PROBE_MS);
  try {
    return (await fetch(url, { method: "HEAD", cache: "no-store", signal: ctl.signal })).ok;
  } finally {
    clearTimeout(timer);
  }
}

function showFileBanner(base: string): void {
  if (el("fileBanner")) return;
  const bar = document.createElement("div");
  bar.id = "fileBanner";
  bar.setAttribute("role", "alert");
  const text = document.createElement("span");
  text.textContent = "Die App ist als Datei geöffnet. So zeigt Chrome keine Soundkarten zur Auswahl. Der Helfer läuft – bitte die App über ihn öffnen.";
  const open = document.createElement("a");
  open.className = "btn";
  open.href = base + "/";
  open.textContent = "Über den Helfer öffnen";
  const close = document.createElement("button");
  close.type = "button";
  close.className = "close";
  close.setAttribute("aria-label", "Schließen");
  close.textContent = "✕";
  close.addEventListener("click", () => bar.remove());
  bar.append(text, open, close);
  document.body.prepend(bar);
}

// Once at start, only for a page opened from a file.
export async function fileBannerCheck(): Promise<void> {
  if (location.protocol !== "file:") return;
  const base = bridgeBase();
  const st = await request("GET", "/status", undefined, PROBE_MS, base);
  if (typeof st === "string") return;
  let serves = false;
  try {
    serves = await headOk(base + "/");
  } catch {
    return; // it answered a moment ago; a vanished helper needs no banner
  }
  if (serves) showFileBanner(base);
  else log("Der Helfer läuft, liefert die App aber nicht aus (zu alte Version?) – bitte den Helfer erneuern.");
}

const SOFTWARE = /swiftshader|basic render|llvmpipe|software/i;

export function isSoftwareRenderer(name: string): boolean {
  return SOFTWARE.test(name);
}

// The renderer's name, or "" when WebGL says nothing.
export function rendererName(): string {
  try {
    const gl = document.createElement("canvas").getContext("webgl");
    if (!gl) return "";
    const ext = gl.getExtension("WEBGL_debug_renderer_info");
    const name = String(gl.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? "");
    gl.getExtension("WEBGL_lose_context")?.loseContext();
    return name;
  } catch {
    return "";
  }
}

export function gpuCheck(): void {
  const name = rendererName();
  const accelerated = name !== "" && !isSoftwareRenderer(name);
  const line = el("gpuLine");
  if (line) {
    line.textContent = accelerated
      ? "Grafikbeschleunigung: an (" + name + ")."
      : "Grafikbeschleunigung: aus" + (name ? " (" + name + ")" : "") + " – in Chrome unter Einstellungen → System „Grafikbeschleunigung verwenden, wenn verfügbar“ einschalten und den Browser neu starten.";
  }
  if (accelerated || load("ravik-gpu-hint") === "1") return;
  setTimeout(() => {
    save("ravik-gpu-hint", "1");
    toast("Grafikbeschleunigung im Browser ist aus – die App läuft dadurch langsamer. Hinweis unter Einstellungen → Über diese App.");
  }, GPU_HINT_MS);
}
