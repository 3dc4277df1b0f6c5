// The set-up assistant: opens on a first start (and after a reset) and from the "Über" block.
import { load, onStart } from "../shell";
import { wireWizard, wizOpen } from "./wizard";
import "./setup.css";

export { wizOpen, wizClose, wiz } from "./wizard";
export { WIZ_STEPS } from "./markup";
export { callOk, gridOk, normCall, normGrid } from "./check";

export function registerSetup(): void {
  onStart("subsystems", "Einrichtungsassistent", wireWizard);
  onStart("greeting", "Einrichtungsassistent öffnen", () => {
    if (load("ravik-setup-done") === null) wizOpen();
  });
}
