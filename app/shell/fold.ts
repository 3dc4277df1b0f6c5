// Foldable blocks: settings groups (remembered together in ravik-set-open) and modules (ravik-fold-<name>).
import { isStringArray, load, loadJSON, save, saveJSON } from "./storage";

const SET_OPEN = "ravik-set-open";
const openHooks: Array<[prefix: string, fn: () => void]> = [];

// Clicks on controls inside a caption do not fold.
const NO_FOLD = "button, input, select, textarea, a, label, .seg";

export function moduleName(block: HTMLElement): string {
  const raw = block.id || block.getAttribute("aria-label") || "";
  return raw.replace(/\W+/g, "_");
}

function caption(block: HTMLElement): string {
  return block.querySelector(":scope > h3, :scope > .cap")?.textContent?.trim() ?? "";
}

// Runs when a settings block whose caption begins with the prefix is opened.
export function onSettingsBlockOpen(prefix: string, fn: () => void): void {
  openHooks.push([prefix, fn]);
}

function makeToggle(head: HTMLElement, toggle: () => void): void {
  head.tabIndex = 0;
  head.setAttribute("role", "button");
  head.addEventListener("click", (e) => {
    if ((e.target as HTMLElement).closest(NO_FOLD)) return;
    toggle();
  });
  head.addEventListener("keydown", (e) => {
    if (e.target !== head || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    toggle();
  });
}

function setFolded(block: HTMLElement, folded: boolean): void {
  block.classList.toggle("folded", folded);
  block.querySelector(":scope > h3, :scope > .cap")?.setAttribute("aria-expanded", String(!folded));
}

export function initSettingsBlocks(panel: HTMLElement): void {
  const blocks = Array.from(panel.querySelectorAll<HTMLElement>(".setBlock"));
  const open = new Set(loadJSON(SET_OPEN, isStringArray) ?? []);
  for (const b of blocks) {
    setFolded(b, !open.has(caption(b)));
    makeToggle(b.querySelector<HTMLElement>(":scope > h3")!, () => {
      const folded = !b.classList.contains("folded");
      setFolded(b, folded);
      saveJSON(SET_OPEN, blocks.filter((x) => !x.classList.contains("folded")).map(caption));
      if (!folded) for (const [prefix, fn] of openHooks) if (caption(b).startsWith(prefix)) fn();
    });
  }
}

const moduleHooks = new Map<string, Array<(open: boolean) => void>>();
export function onModuleToggle(name: string, fn: (open: boolean) => void): void {
  moduleHooks.set(name, [...(moduleHooks.get(name) ?? []), fn]);
}

export function initModules(root: ParentNode): void {
  for (const m of root.querySelectorAll<HTMLElement>(".mod.fold")) {
    const key = "ravik-fold-" + moduleName(m);
    const stored = load(key);
    setFolded(m, stored === null ? m.dataset.foldDefault === "1" : stored === "1");
    makeToggle(m.querySelector<HTMLElement>(":scope > .cap")!, () => {
      const folded = !m.classList.contains("folded");
      setFolded(m, folded);
      save(key, folded ? "1" : "0");
      for (const fn of moduleHooks.get(moduleName(m)) ?? []) fn(!folded);
    });
  }
}
