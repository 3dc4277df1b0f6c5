// The application's message log: bounded, drawn at most once per frame and only while someone looks.
import { maskSecrets } from "./secrets";

export const LOG_MAX = 600;
export const LOG_KEEP = 500;

export class LogBuffer {
  readonly lines: string[] = [];
  add(line: string): void {
    this.lines.push(line);
    if (this.lines.length > LOG_MAX) this.lines.splice(0, this.lines.length - LOG_KEEP);
  }
  text(): string {
    return this.lines.join("\n");
  }
}

const buffer = new LogBuffer();
let view: { box: HTMLElement; visible: () => boolean } | null = null;
let frame = 0;
let drawn = -1;
let added = 0;

function draw(): void {
  frame = 0;
  if (!view || !view.visible() || drawn === added) return;
  const box = view.box;
  const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.textContent = buffer.text();
  drawn = added;
  if (atEnd) box.scrollTop = box.scrollHeight;
}

function schedule(): void {
  if (frame || !view || !view.visible()) return;
  frame = requestAnimationFrame(draw);
}

export function log(text: string): void {
  buffer.add("[" + new Date().toLocaleTimeString() + "] " + maskSecrets(text));
  added++;
  schedule();
}

export function logLines(): readonly string[] {
  return buffer.lines;
}

// The box shows the lines while visible() holds; call logShown() when it becomes visible.
export function attachLogView(box: HTMLElement, visible: () => boolean): void {
  view = { box, visible };
  drawn = -1;
  schedule();
}

export function logShown(): void {
  drawn = -1;
  schedule();
}
