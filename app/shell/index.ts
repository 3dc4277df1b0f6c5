// The application shell: shared helpers, storage, views, settings panel and start-up order.
import { el, INSECURE_MSG } from "./dom";
import { initModules, onModuleToggle } from "./fold";
import { attachLogView, log } from "./log";
import { initPanel, logVisible, placeLogOnFold } from "./panel";
import { bindSecretInputs } from "./secrets";
import { bindSettings, restoreSettings } from "./settings";
import { renderStation } from "./station";
import { onStart } from "./startup";
import { initToast, toast } from "./toast";
import { markMore, viewFitSoon, viewFit } from "./fit";
import { enterStoredView, isView, onViewDraw, setView } from "./views";

export { el, esc, sleep, errText, INSECURE_MSG } from "./dom";
export { log } from "./log";
export { toast } from "./toast";
export { saveFile } from "./savefile";
export { load, save, remove, loadJSON, saveJSON } from "./storage";
export { secretGet, secretSet, secretNow, secretsLoaded, secretsAdoptPlain, onSecretChange, addMaskSource, maskSecrets } from "./secrets";
export { onStart, runStart, START_STEPS, type StartStep } from "./startup";
export { onSettingsBlockOpen, onModuleToggle } from "./fold";
export { renderStation } from "./station";
export { viewFit } from "./fit";
export {
  setView, currentView, viewEngines, viewSwitchEngines, setRadio, setPanorama, getPanorama, setPanoramaPlacer,
  onViewEnter, onViewLeave, onViewDraw, usesPanorama, VIEW_KEYS, type ViewKey, type Radio,
} from "./views";
export type { Engine, EngineKey, Panorama } from "./engines";

function wireHeader(): void {
  for (const v of document.querySelectorAll("[data-app-version]")) v.textContent = "V" + APP_VERSION;
  for (const b of document.querySelectorAll<HTMLElement>("[data-view-btn]")) {
    b.addEventListener("click", () => {
      const v = b.dataset.viewBtn ?? "";
      el("viewMenu")?.setAttribute("hidden", "");
      if (isView(v)) setView(v);
    });
  }
  const more = el("viewMore");
  const menu = el("viewMenu");
  more?.addEventListener("click", () => menu && (menu.hidden = !menu.hidden));
  document.addEventListener("pointerdown", (e) => {
    const t = e.target as Node;
    if (menu && !menu.hidden && !menu.contains(t) && !more?.contains(t)) menu.hidden = true;
  });
  for (const id of ["myCall", "myGrid"]) el(id)?.addEventListener("input", renderStation);
}

// Registers the shell's own parts into the start-up steps.
export function registerShell(): void {
  onStart("basics", "Hilfsfunktionen", () => {
    initToast();
    document.addEventListener("contextmenu", (e) => e.preventDefault());
    const pane = el("logPane");
    if (pane) attachLogView(el("logBox") ?? pane, logVisible);
  });
  onStart("wiring", "Einstellungen", initPanel);
  onStart("wiring", "Ansichtswahl", wireHeader);
  onStart("front", "Module", () => {
    initModules(document);
    onModuleToggle("logMod", placeLogOnFold);
    placeLogOnFold();
  });
  onStart("restore", "Einstellungen laden", () => {
    restoreSettings();
    bindSettings();
  });
  onStart("restore", "Geheime Zugangsdaten", bindSecretInputs);
  onStart("restore", "Eigene Station", renderStation);
  onStart("restore", "Ansicht", () => {
    onViewDraw(markMore);
    enterStoredView();
  });
  onStart("greeting", "Kopfzeile", () => {
    viewFit();
    window.addEventListener("resize", viewFitSoon);
    void document.fonts?.ready.then(viewFit);
  });
}
